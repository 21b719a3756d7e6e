// Tree-node storage of a list of settings through a class's property rows
// (scene/tree/propertytable.h): one list of names gives both the reading
// and the writing of a node's plain settings, so the two stay in step.
//
//   constexpr std::string_view kNodeKeys[] = {"Speed", "Enabled", "Up"};
//   LoadPropertiesFromNode(Properties(), *this, *node, kNodeKeys);
//   SavePropertiesToNode(Properties(), *this, *node, kNodeKeys);
//
// Pass the class's own table (its static Properties()), so that a derived
// class's rows of the same names do not step in.
#pragma once

#include <span>
#include <string_view>

#include "scene/tree/propertytable.h"

namespace engine {

class TKRTParserStruct;

// Each setting is the node's entry of its name: a Boolean, Integer,
// Single, String or vector (x, y, z) as the kind of its row says, where
// the kind is the first of bool, int, float, string, colour, vector that
// has a row of the name along the chain; a colour is a vector of four (x,
// y, z, w). Loading reads each entry in the order of names (an absent one
// gives the setting's value) and sets it through its row; saving writes
// what each row's getter answers. A name without row raises Exception:
// the names are the class's own, so that is a fault of the class.
void LoadPropertiesFromNode(const TPropertyTable& table, TKRTBaseBehaviour& item, const TKRTParserStruct& node,
                            std::span<const std::string_view> names);
void SavePropertiesToNode(const TPropertyTable& table, const TKRTBaseBehaviour& item, TKRTParserStruct& node,
                          std::span<const std::string_view> names);

}  // namespace engine
