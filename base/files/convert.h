// Convertors between values and the text the structured tree stores, one
// class per value type. They are used as classes, never instantiated: an
// accessor takes the convertor type as a template argument and calls its two
// static functions. ValueFromText changes the value only when it answers
// true.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct TKRTDataConvertor_Base {};

struct TKRTDC_String : TKRTDataConvertor_Base {
  using TValue = std::string;
  static bool TextFromValue(const std::string& value, std::string& text);
  static bool ValueFromText(const std::string& text, std::string& value);
};

// "0" gives 0; any other text must parse to a value other than 0.
struct TKRTDC_Integer : TKRTDataConvertor_Base {
  using TValue = int32_t;
  static bool TextFromValue(const int32_t& value, std::string& text);
  static bool ValueFromText(const std::string& text, int32_t& value);
};

// Accepts the whole unsigned range (and negative texts as their 32 bits).
struct TKRTDC_LongWord : TKRTDataConvertor_Base {
  using TValue = uint32_t;
  static bool TextFromValue(const uint32_t& value, std::string& text);
  static bool ValueFromText(const std::string& text, uint32_t& value);
};

// The parsed integer cut to 16 bits; true when that is not 0 (or the text is "0").
struct TKRTDC_Word : TKRTDataConvertor_Base {
  using TValue = uint16_t;
  static bool TextFromValue(const uint16_t& value, std::string& text);
  static bool ValueFromText(const std::string& text, uint16_t& value);
};

// As TKRTDC_Integer, then the low 8 bits ("256" gives 0 and true).
struct TKRTDC_Byte : TKRTDataConvertor_Base {
  using TValue = uint8_t;
  static bool TextFromValue(const uint8_t& value, std::string& text);
  static bool ValueFromText(const std::string& text, uint8_t& value);
};

// FloatToText / TextToFloatDef(text, 0): always true.
struct TKRTDC_Single : TKRTDataConvertor_Base {
  using TValue = float;
  static bool TextFromValue(const float& value, std::string& text);
  static bool ValueFromText(const std::string& text, float& value);
};

struct TKRTDC_Double : TKRTDataConvertor_Base {
  using TValue = double;
  static bool TextFromValue(const double& value, std::string& text);
  static bool ValueFromText(const std::string& text, double& value);
};

// "True"/"False"; reads 0, 1, false, true (any case).
struct TKRTDC_Boolean : TKRTDataConvertor_Base {
  using TValue = bool;
  static bool TextFromValue(const bool& value, std::string& text);
  static bool ValueFromText(const std::string& text, bool& value);
};

// Signed decimal text as the platform's integer conversion reads it
// (leading blanks, a sign, digits); false for anything else or a value
// outside [low, high].
bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t& value);

}  // namespace engine
