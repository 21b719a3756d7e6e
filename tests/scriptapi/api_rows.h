// Script text made from the script API's own tables: the name a row
// declares, the values that generated calls pass and check, and the sweep
// that calls every row of a list with zero arguments.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/generalhelpers.h"
#include "script/scripthost.h"
#include "script/symbols/symbols.h"
#include "scriptapi/frame/rows.h"

namespace engine::test {

// The name a declaration text declares: the word after the first
// ("function Name(...)", "procedure Name;").
inline std::string DeclaredName(std::string_view declaration) {
  size_t at = declaration.find_first_not_of(' ');
  at = declaration.find_first_not_of(' ', declaration.find(' ', at));
  if (at == std::string_view::npos) return {};
  size_t end = at;
  while (end < declaration.size() && (std::isalnum(uint8_t(declaration[end])) || declaration[end] == '_')) ++end;
  return std::string(declaration.substr(at, end - at));
}

// A value stored in a var argument before a call, to see whether the
// routine touched it (types in lower case).
inline std::string SentinelText(const std::string& type) {
  if (type == "float") return "7.5";
  if (type == "boolean") return "True";
  if (type == "string") return "'keep'";
  if (type == "char") return "'k'";
  return "77";
}

// The zero of a type as script text.
inline std::string ZeroText(const std::string& type) {
  if (type == "float") return "0.0";
  if (type == "boolean") return "False";
  if (type == "string") return "''";
  if (type == "char") return "'a'";
  return "0";
}

// A script that calls every row with zero arguments and a sentinel in each
// var argument: it writes a line for each row whose answer is not its
// stated integer default (False, '' for texts) or that changed a var
// argument, then "end". "missing NAME" instead where the host lacks a row.
inline std::string DefaultsSweepText(const std::vector<const scriptapi::TApiRow*>& rows, TXDMScript& host) {
  std::string text = "var r: String;\n";
  std::string vars;
  for (const scriptapi::TApiRow* row : rows) {
    const std::string name = DeclaredName(row->Declaration);
    auto* function = static_cast<TDSFunction*>(host.FindLocalFunction(name));
    if (!function) return "missing " + name;
    std::string args, checks;
    for (int i = 0; i < function->ParameterCount(); ++i) {
      TDSVariable* p = function->GetParameter(i);
      const std::string type = LowerCase(p->DataType->Name);
      if (!args.empty()) args += ", ";
      if (p->Flags & dsfByRef) {
        const std::string v = "v" + std::to_string(row->Order) + "_" + std::to_string(i);
        vars += "var " + v + ": " + p->DataType->Name + ";\n";
        text += v + " := " + SentinelText(type) + ";\n";
        checks += "if " + v + " <> " + SentinelText(type) + " then ConsoleWriteln('" + name + " var " +
                  std::to_string(i) + "');\n";
        args += v;
      } else {
        args += ZeroText(type);
      }
    }
    const std::string call = name + "(" + args + ")";
    const std::string result = function->ResultType ? LowerCase(function->ResultType->Name) : "";
    const std::string stated = std::to_string(row->Failure.IntegerResult);
    if (result.empty())
      text += call + ";\n";
    else if (result == "string")
      text += "r := 'old'; r := " + call + "; if r <> '' then ConsoleWriteln('" + name + " gave ' + r);\n";
    else if (result == "boolean")
      text += "if " + call + " then ConsoleWriteln('" + name + " gave True');\n";
    else if (result == "float")
      text += "if " + call + " <> " + stated + ".0 then ConsoleWriteln('" + name + " gave a Float');\n";
    else
      text += "if " + call + " <> " + stated + " then ConsoleWriteln('" + name + " gave an Integer');\n";
    text += checks;
  }
  return vars + text + "ConsoleWriteln('end');";
}

}  // namespace engine::test
