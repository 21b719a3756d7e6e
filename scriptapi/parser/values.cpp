// Typed values of tree nodes from scripts: by dotted key below the active
// parser or below a node given by handle (setters force the path, getters
// create nothing), and by child index of the active parser or of a node.
// Wide texts travel through the wide-string registers, in the tree's coded
// form (four hexadecimal digits per code unit).
//
// Each value is one body on a node; the rows are its active-parser and
// by-handle forms.
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"
#include "scriptapi/parser/parser.h"

namespace engine::scriptapi {

namespace parser_values {
namespace {

// Both forms of a body R(N&, A...): on the active parser, on a handle's node.
template <auto Body, class Signature = decltype(Body)>
struct NodeForms;
// The partial specialization takes the script-side parameters from the body's own signature.
// SetInt(N&, key, value), for example, yields Active(key, value) and ByHandle(handle, key, value).
// A body must take the node by reference as its first parameter. Otherwise neither specialization
// matches, and naming a form fails to compile because the primary template has no definition.
template <auto Body, class R, class... A>
struct NodeForms<Body, R (*)(TKRTParserStruct&, A...)> {
  static R Active(A... args) noexcept {
    // The lambda refers to args by reference, so it is only valid during this call and must not be
    // stored. Since the function is noexcept, an exception leaving Act would terminate the
    // process.
    return Act<R>(ActiveParser(), [&](TKRTParserStruct& n) { return Body(n, args...); });
  }
  // The handle comes before the body's own parameters, in the same order as the by-handle
  // declarations in the rows.
  static R ByHandle(int32_t handle, A... args) noexcept {
    return Act<R>(ByParserHandle(handle), [&](TKRTParserStruct& n) { return Body(n, args...); });
  }
};
// Bodies returning std::string match this specialization as well as the general one, and this one
// wins because it is more specialized. The text is delivered through a leading result pointer
// instead of a return value, so in ByHandle the pointer comes even before the handle.
template <auto Body, class... A>
struct NodeForms<Body, std::string (*)(TKRTParserStruct&, A...)> {
  static void Active(TScriptString* result, A... args) noexcept {
    ActText(result, ActiveParser(), [&](TKRTParserStruct& n) { return Body(n, args...); });
  }
  static void ByHandle(TScriptString* result, int32_t handle, A... args) noexcept {
    ActText(result, ByParserHandle(handle), [&](TKRTParserStruct& n) { return Body(n, args...); });
  }
};

// A wide getter writes its register in any case: the empty text when the
// node or the value is missing.
template <auto Read>
struct WideForms {
  // The first two forms read by child index through Read. The two key forms below never use Read,
  // so one instantiation serves both kinds of wide getter. The register number is the last
  // argument in all four.
  static void Active(int32_t a, int32_t reg) noexcept { Put(ActiveParser(), a, reg); }
  static void ByHandle(int32_t handle, int32_t a, int32_t reg) noexcept { Put(ByParserHandle(handle), a, reg); }
  static void ActiveKey(TScriptStringRef key, int32_t reg) noexcept { PutKey(ActiveParser(), key, reg); }
  static void ByHandleKey(int32_t handle, TScriptStringRef key, int32_t reg) noexcept {
    PutKey(ByParserHandle(handle), key, reg);
  }

 private:
  static void Put(TKRTParserStruct* node, int32_t index, int32_t reg) noexcept {
    // The text is built in a local first, and the register is assigned after Act has returned.
    // Moving the assignment into the lambda would leave the register's previous text in place
    // whenever the body does not run, and a script would take that for the value.
    std::u16string text = Act<std::u16string>(node, [&](TKRTParserStruct& n) { return Read(n, index); });
    WideStringRegister(reg) = std::move(text);
  }
  static void PutKey(TKRTParserStruct* node, TScriptStringRef key, int32_t reg) noexcept {
    // A missing key is covered by the u"" fallback and a missing node by Act's own result, so both
    // reach the assignment below as empty text.
    std::u16string text =
        Act<std::u16string>(node, [&](TKRTParserStruct& n) { return n.ReadWideString(key.view(), u""); });
    WideStringRegister(reg) = std::move(text);
  }
};

// ---------------------------------------------------------------------------
// By key

void SetText(TKRTParserStruct& n, TScriptStringRef key, TScriptStringRef value) {
  n.WriteString(key.view(), value.view());
}
// The script passes a register number, not the text, so the register has to be filled before this
// call.
void SetWide(TKRTParserStruct& n, TScriptStringRef key, int32_t reg) {
  n.WriteWideString(key.view(), WideStringRegister(reg));
}
void SetInt(TKRTParserStruct& n, TScriptStringRef key, int32_t value) { n.WriteInteger(key.view(), value); }
void SetFloat(TKRTParserStruct& n, TScriptStringRef key, float value) { n.WriteSingle(key.view(), value); }
// The script's Boolean arrives as a 32-bit integer, and ArgBool turns it into a bool before it is
// written.
void SetBool(TKRTParserStruct& n, TScriptStringRef key, int32_t value) { n.WriteBoolean(key.view(), ArgBool(value)); }
std::string Text(TKRTParserStruct& n, TScriptStringRef key) {
  // FindPath only looks the key up, so reading never adds nodes. A missing key and a stored empty
  // value both come back as empty text, and a script cannot tell them apart here.
  const TKRTParserStruct* at = n.FindPath(key.view());
  return at ? at->Value : std::string();
}
// The fallback is 0, so a result of 0 does not prove that the key exists.
int32_t Int(TKRTParserStruct& n, TScriptStringRef key) { return n.ReadInteger(key.view(), 0); }
// "." or "," as the decimal mark.
float Float(TKRTParserStruct& n, TScriptStringRef key) { return n.ReadSingle(key.view(), 0); }
bool Bool(TKRTParserStruct& n, TScriptStringRef key) {
  // Uses the same conversion as BoolAt, after a lookup by path instead of by index. A missing key
  // reads as false.
  const TKRTParserStruct* at = n.FindPath(key.view());
  return at && at->GetValueAsBoolean();
}

using SetTextForms = NodeForms<&SetText>;
using SetWideForms = NodeForms<&SetWide>;
using SetIntForms = NodeForms<&SetInt>;
using SetFloatForms = NodeForms<&SetFloat>;
using SetBoolForms = NodeForms<&SetBool>;
using TextForms = NodeForms<&Text>;
using IntForms = NodeForms<&Int>;
using FloatForms = NodeForms<&Float>;
using BoolForms = NodeForms<&Bool>;

// ---------------------------------------------------------------------------
// By index: nothing outside 0..count-1

TKRTParserStruct* Child(TKRTParserStruct& n, int32_t index) {
  // With three children, indexes 0 to 2 reach GetChild, while -1 and 3 give nullptr. The functions
  // below rely on this check and test only the pointer.
  return index >= 0 && index < n.ChildCount() ? n.GetChild(index) : nullptr;
}

// Unlike the setters by key, the setters by index never create a node: an index out of range
// changes nothing and reports nothing. The index picks a direct child only.
void SetTextAt(TKRTParserStruct& n, int32_t index, TScriptStringRef value) {
  if (TKRTParserStruct* c = Child(n, index)) c->Value = value.str();
}
// The child then holds the coded form, so two code units are stored as eight digits. TextAt
// returns those digits as they are; WideAt is the getter that decodes them.
void SetWideAt(TKRTParserStruct& n, int32_t index, int32_t reg) {
  if (TKRTParserStruct* c = Child(n, index)) c->SetValueAsWideString(WideStringRegister(reg));
}
void SetIntAt(TKRTParserStruct& n, int32_t index, int32_t value) {
  if (TKRTParserStruct* c = Child(n, index)) c->SetValueAsInteger(value);
}
void SetFloatAt(TKRTParserStruct& n, int32_t index, float value) {
  if (TKRTParserStruct* c = Child(n, index)) c->SetValueAsSingle(value);
}
void SetBoolAt(TKRTParserStruct& n, int32_t index, int32_t value) {
  if (TKRTParserStruct* c = Child(n, index)) c->SetValueAsBoolean(ArgBool(value));
}
std::string TextAt(TKRTParserStruct& n, int32_t index) {
  TKRTParserStruct* c = Child(n, index);
  return c ? c->Value : std::string();
}
// This is the Read of WideForms. Its empty result for a missing child still gets written to the
// register by Put.
std::u16string WideAt(TKRTParserStruct& n, int32_t index) {
  TKRTParserStruct* c = Child(n, index);
  return c ? c->GetValueAsWideString() : std::u16string();
}
// -1 for a text that is no integer; 0 outside.
int32_t IntAt(TKRTParserStruct& n, int32_t index) {
  // A child holding "abc" gives -1 and an index past the end gives 0. Both can also be real stored
  // values, so neither is a sure sign of failure.
  TKRTParserStruct* c = Child(n, index);
  return c ? c->GetValueAsInteger() : 0;
}
float FloatAt(TKRTParserStruct& n, int32_t index) {
  TKRTParserStruct* c = Child(n, index);
  return c ? c->GetValueAsSingle() : 0.0f;
}
bool BoolAt(TKRTParserStruct& n, int32_t index) {
  TKRTParserStruct* c = Child(n, index);
  return c && c->GetValueAsBoolean();
}

using SetTextAtForms = NodeForms<&SetTextAt>;
using SetWideAtForms = NodeForms<&SetWideAt>;
using SetIntAtForms = NodeForms<&SetIntAt>;
using SetFloatAtForms = NodeForms<&SetFloatAt>;
using SetBoolAtForms = NodeForms<&SetBoolAt>;
using TextAtForms = NodeForms<&TextAt>;
using WideAtForms = WideForms<&WideAt>;  // also the by-key wide getters
using IntAtForms = NodeForms<&IntAt>;
using FloatAtForms = NodeForms<&FloatAt>;
using BoolAtForms = NodeForms<&BoolAt>;

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kNode = HandleArg(THandleKind::ParserNode);

// Each declaration has to agree with the parameters of the function beside it: a Boolean argument
// is an int32_t there, a wide text is an Integer register number, and a String result is the
// leading pointer. Rows whose first argument is a handle also carry kNode.
const auto kValueRows = Places<parser_order::Values + 1>({
    Row<&SetTextForms::Active>("procedure ParserSetValueByKey(const aKey: String; const aValue: String)"),
    Row<&SetWideForms::Active>("procedure ParserSetWideValueByKey(const aKey: String; aValueArg: Integer)"),
    Row<&SetIntForms::Active>("procedure ParserSetIntValueByKey(const aKey: String; const aValue: Integer)"),
    Row<&SetFloatForms::Active>("procedure ParserSetFloatValueByKey(const aKey: String; const aValue: Float)"),
    Row<&SetBoolForms::Active>("procedure ParserSetBoolValueByKey(const aKey: String; const aValue: Boolean)"),
    Row<&TextForms::Active>(" function ParserGetValueByKey(const aKey: String): String"),
    Row<&WideAtForms::ActiveKey>("procedure ParserGetWideValueByKey(const aKey: String; aValueArg: Integer)"),
    Row<&IntForms::Active>(" function ParserGetIntValueByKey(const aKey: String): Integer"),
    Row<&FloatForms::Active>(" function ParserGetFloatValueByKey(const aKey: String): Float"),
    Row<&BoolForms::Active>(" function ParserGetBoolValueByKey(const aKey: String): Boolean"),

    Row<&SetTextForms::ByHandle>(
        "procedure ParserSetValueByKeyByHandle(aParser: Integer; const aKey: String; const aValue: String)", kNode),
    Row<&SetWideForms::ByHandle>(
        "procedure ParserSetWideValueByKeyByHandle(aParser: Integer; const aKey: String; aValueArg: Integer)", kNode),
    Row<&SetIntForms::ByHandle>(
        "procedure ParserSetIntValueByKeyByHandle(aParser: Integer; const aKey: String; const aValue: Integer)", kNode),
    Row<&SetFloatForms::ByHandle>(
        "procedure ParserSetFloatValueByKeyByHandle(aParser: Integer; const aKey: String; const aValue: Float)", kNode),
    Row<&SetBoolForms::ByHandle>(
        "procedure ParserSetBoolValueByKeyByHandle(aParser: Integer; const aKey: String; const aValue: Boolean)",
        kNode),
    Row<&TextForms::ByHandle>(" function ParserGetValueByKeyByHandle(aParser: Integer; const aKey: String): String",
                              kNode),
    Row<&WideAtForms::ByHandleKey>(
        "procedure ParserGetWideValueByKeyByHandle(aParser: Integer; const aKey: String; aValueArg: Integer)", kNode),
    Row<&IntForms::ByHandle>(" function ParserGetIntValueByKeyByHandle(aParser: Integer; const aKey: String): Integer",
                             kNode),
    Row<&FloatForms::ByHandle>(
        " function ParserGetFloatValueByKeyByHandle(aParser: Integer; const aKey: String): Float", kNode),
    Row<&BoolForms::ByHandle>(
        " function ParserGetBoolValueByKeyByHandle(aParser: Integer; const aKey: String): Boolean", kNode),

    Row<&SetTextAtForms::Active>("procedure ParserSetValueByIndex(Index: Integer; const aValue: String)"),
    Row<&SetWideAtForms::Active>("procedure ParserSetWideValueByIndex(Index: Integer; aValueArg: Integer)"),
    Row<&SetIntAtForms::Active>("procedure ParserSetIntValueByIndex(Index: Integer; const aValue: Integer)"),
    Row<&SetFloatAtForms::Active>("procedure ParserSetFloatValueByIndex(Index: Integer; const aValue: Float)"),
    Row<&SetBoolAtForms::Active>("procedure ParserSetBoolValueByIndex(Index: Integer; const aValue: Boolean)"),
    Row<&TextAtForms::Active>(" function ParserGetValueByIndex(Index: Integer): String"),
    Row<&WideAtForms::Active>("procedure ParserGetWideValueByIndex(Index: Integer; aValueArg: Integer)"),
    Row<&IntAtForms::Active>(" function ParserGetIntValueByIndex(Index: Integer): Integer"),
    Row<&FloatAtForms::Active>(" function ParserGetFloatValueByIndex(Index: Integer): Float"),
    Row<&BoolAtForms::Active>(" function ParserGetBoolValueByIndex(Index: Integer): Boolean"),

    Row<&TextAtForms::ByHandle>(" function ParserGetValueByIndexByHandle(Parser, Index: Integer): String", kNode),
    Row<&WideAtForms::ByHandle>(
        "procedure ParserGetWideValueByIndexByHandle(Parser, Index: Integer; ValueArg: Integer)", kNode),
    Row<&IntAtForms::ByHandle>(" function ParserGetIntValueByIndexByHandle(Parser, Index: Integer): Integer", kNode),
    Row<&FloatAtForms::ByHandle>(" function ParserGetFloatValueByIndexByHandle(Parser, Index: Integer): Float", kNode),
    Row<&BoolAtForms::ByHandle>(" function ParserGetBoolValueByIndexByHandle(Parser, Index: Integer): Boolean", kNode),
});
// The sum is 10 by key, 10 by key and handle, 10 by index and 5 by index and handle, the last
// group holding getters only. Only the number is checked, so swapped rows or a wrong declaration
// text would still compile.
static_assert(std::size(kValueRows) == 35, "values by key and by index have 35 members");

}  // namespace
}  // namespace parser_values

TApiTable ParserValueRows() { return parser_values::kValueRows; }

// For C++ callers, with plain strings instead of script types. It does not go through Act, so it
// tests for a missing active parser itself, and an exception would reach the caller.
std::string ParserGetValueByKey(const std::string& key) {
  TKRTParserStruct* active = ActiveParser();
  const TKRTParserStruct* at = active ? active->FindPath(key) : nullptr;
  return at ? at->Value : std::string();
}
int32_t ParserGetIntValueByKey(const std::string& key) {
  TKRTParserStruct* active = ActiveParser();
  // No active parser and a missing key both give 0, the same fallback as in Int.
  return active ? active->ReadInteger(key, 0) : 0;
}

}  // namespace engine::scriptapi
