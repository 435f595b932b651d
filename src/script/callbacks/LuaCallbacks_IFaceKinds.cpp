// Lua_Callbacks: the interface table's rows for one kind of element each (texts, flashy texts,
// bitmaps, masked bitmaps, models). Each resolves its element by the element convention and
// checks the kind first: a row on another kind does nothing.

#include <lua.hpp>
#include <strings.h>

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksArgs.h"
#include "ui/FlashyTextElement.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvTextElement.h"

using vek::script::ReadNumbers;

namespace {

// The element of a kind row: n own arguments, strict unless said; null for a failed call or
// another kind.
template <class T>
T* Kind(lua_State* L, int n, int& next, bool strict = true) {
  VuvInterfaceElement* e = nullptr;
  // The resolver sets next to 2 when a handle comes first and to 1 when the element being built is
  // meant, so a row reads its own arguments from next on. For n = 2, (handle, 5, 6) gives 2 and
  // (5, 6) gives 1. A strict call fails with more than n + 1 arguments. A handle that no longer
  // resolves ends here as null too.
  if (!Lua_Callbacks::Util_GetVuvInterfaceElement(L, n, e, next, strict)) return nullptr;
  if constexpr (std::is_same_v<T, VuvTextElement>) {
    // The cast has no check at run time, so the kind test must come before it. A flashy text
    // passes as a text as well, which lets the plain text rows work on both.
    return e->IsText() || e->IsFlashyText() ? static_cast<T*>(e) : nullptr;
  } else if constexpr (std::is_same_v<T, FlashyTextElement>) {
    return e->IsFlashyText() ? static_cast<T*>(e) : nullptr;
  } else if constexpr (std::is_same_v<T, VuvMaskedBitmapElement>) {
    return e->IsMaskedBitmap() ? static_cast<T*>(e) : nullptr;
  } else if constexpr (std::is_same_v<T, VuvBitmapElement>) {
    // A masked bitmap is accepted here, so the image rows also serve it; the mask rows ask for the
    // masked type and refuse a plain bitmap.
    return e->IsBitmap() || e->IsMaskedBitmap() ? static_cast<T*>(e) : nullptr;
  } else {
    // This is compiled only for a type that no branch above took. A new element type without its
    // own branch therefore stops the build instead of being cast as a model.
    static_assert(std::is_same_v<T, Vuv3DModelElement>);
    return e->IsModel() ? static_cast<T*>(e) : nullptr;
  }
}

// A number passes too: lua_tostring turns it into a string in its stack slot, so 12 reads as "12".
// The pointer belongs to Lua and holds only while the value stays reachable there.
const char* Text(lua_State* L, int index) {
  return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

// One name of a table of names, letter case ignored; -1 when none matches.
struct Name {
  const char* text;
  int value;
};
// The table's length comes from the array type, so a row can be added to a table without changing
// a count.
template <size_t N>
int Lookup(const Name (&names)[N], const char* text) {
  for (const Name& name : names) {
    // The null test sits here so that rows can pass the result of Text straight in; a missing text
    // ends as -1 like an unknown one.
    if (text && strcasecmp(text, name.text) == 0) return name.value;
  }
  return -1;
}

// Three names share the value 1, so "shadow", "glow" and "big_glow" cannot be told apart once the
// style is stored.
constexpr Name kStyles[] = {
    {"normal", 0}, {"shadow", 1}, {"glow", 1}, {"big_glow", 1}, {"selected", 2}};
constexpr Name kBreaks[] = {{"none", 0}, {"word", 1}, {"none_reformat", 2}, {"word_reformat", 3}};
constexpr Name kHorizontal[] = {{"left", 0}, {"right", 1}, {"hcenter", 2}};
constexpr Name kVertical[] = {{"top", 0}, {"bottom", 1}, {"vcenter", 2}, {"baseline", 3}};

// The return value is the result count that Lua expects from a callback, and the script receives
// the values in list order. Integers need an explicit double() in the list because braces refuse a
// narrowing conversion; floats widen without one.
int PushNumbers(lua_State* L, std::initializer_list<double> values) {
  for (double v : values) lua_pushnumber(L, v);
  return int(values.size());
}

}  // namespace

// ---- texts ----

// (element, key): the localized text of the key, else the key itself (at most 1023 characters).
int Lua_Callbacks::ScriptCB_IFText_SetString(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  // A null key covers a failed call, another kind of element and an argument that is not text, so
  // one test below is enough.
  const char* key = t ? Text(L, a) : nullptr;
  if (!key) return 0;
  const uint16_t* text = LocalizeDB::FindKey(key, true);
  if (!text) {
    // Clearing the whole buffer first leaves the last unit zero, since the copy is limited to
    // kTempUnits - 1. The fallback text is then terminated even when the key is cut. The buffer is
    // shared, so its content lasts only until the next use.
    std::memset(sTempReturnString16, 0, sizeof sTempReturnString16);
    VekUnicode::ustrncnv(sTempReturnString16, key, kTempUnits - 1);
    text = sTempReturnString16;
  }
  t->SetText(text);
  DoPeriodicLuaGC(L, false);
  return 0;
}

// (element, UTF-16 text): the whole text, however long (a localized text may be longer than the
// shared buffer).
int Lua_Callbacks::ScriptCB_IFText_SetUString(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  // The exact type is asked for because lua_isstring would also let a number through, and its
  // digits would be a byte string, not UTF-16.
  if (!t || lua_type(L, a) != LUA_TSTRING) return 0;
  {
    // The call without a buffer only measures: it gives the length in units, not counting the
    // terminator.
    const size_t units = ReadUnicode(L, a, nullptr, 0);
    std::vector<uint16_t> longText;
    uint16_t* text = sTempReturnString16;
    size_t capacity = kTempUnits;
    // The comparison is >= because the terminator needs a unit of its own. A text of kTempUnits -
    // 1 units still fits the shared buffer; one of kTempUnits units goes to the vector with one
    // unit more.
    if (units >= capacity) {
      longText.resize(units + 1);
      text = longText.data();
      capacity = longText.size();
    }
    ReadUnicode(L, a, text, capacity);
    t->SetText(text);
  }  // the long copy is gone before the collector runs
  DoPeriodicLuaGC(L, false);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetFont(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  const char* name = t ? Text(L, a) : nullptr;
  if (name) t->SetFont(name);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetTextStyle(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  // An unknown name gives the same -1 as a missing element, so a misspelt style leaves the current
  // one in place.
  const int style = t ? Lookup(kStyles, Text(L, a)) : -1;
  if (style >= 0) t->mTextStyle = style;
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetTextBreak(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  const int mode = t ? Lookup(kBreaks, Text(L, a)) : -1;
  if (mode >= 0) t->SetTextBreak(mode);
  return 0;
}

// (element, texts...): each text sets the horizontal or the vertical alignment; later win.
int Lua_Callbacks::ScriptCB_IFText_SetJustify(lua_State* L) {
  int a;
  // The count is 0 and not strict, so a script may give as many alignment words as it likes, or
  // none.
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a, false);
  if (!t) return 0;
  TextHAlignT h;
  TextVAlignT v;
  // The current alignment is read first so that an axis no text names keeps its value.
  t->GetTextAlign(h, v);
  for (int i = a; i <= lua_gettop(L); ++i) {
    const char* text = lua_type(L, i) == LUA_TSTRING ? lua_tostring(L, i) : nullptr;
    // The two tables share no name, so one text changes at most one axis. "left", "vcenter",
    // "right" ends with h = 1 and v = 2.
    if (const int value = Lookup(kHorizontal, text); value >= 0) h = value;
    if (const int value = Lookup(kVertical, text); value >= 0) v = value;
  }
  t->SetTextAlign(h, v);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetTextBox(lua_State* L) {
  int a;
  double v[2];
  VuvTextElement* t = Kind<VuvTextElement>(L, 2, a);
  if (!t || !ReadNumbers(L, a, 2, v)) return 0;
  // Going through an integer keeps a negative number defined, where a direct cast from double to
  // an unsigned type would not be. The 16-bit cast then wraps: 70000 becomes 4464.
  t->SetTextBox(uint16_t(ToInteger(v[0])), uint16_t(ToInteger(v[1])));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetTextBox(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  if (!t) return 0;
  uint16_t w, h;
  t->GetTextBox(w, h);
  return PushNumbers(L, {double(w), double(h)});
}

int Lua_Callbacks::ScriptCB_IFText_SetTextScale(lua_State* L) {
  int a;
  double v[2];
  VuvTextElement* t = Kind<VuvTextElement>(L, 2, a);
  // Both numbers are read before the element is touched, so a refused call never changes only one
  // axis.
  if (!t || !ReadNumbers(L, a, 2, v)) return 0;
  t->SetTextScale(float(v[0]), float(v[1]));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetTextScaleX(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  // On failure no value is returned at all, so a script that assigns the result gets nil and not
  // 0.
  return t ? PushNumbers(L, {t->mScaleX}) : 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetTextScaleY(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  return t ? PushNumbers(L, {t->mScaleY}) : 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetLeading(lua_State* L) {
  int a;
  double v;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  if (!t || !ReadNumbers(L, a, 1, &v)) return 0;
  // The field is signed, so the spacing may be negative. Values beyond 16 bits wrap: 40000 becomes
  // -25536.
  t->mLineSpacing = int16_t(ToInteger(v));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetLeading(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  return t ? PushNumbers(L, {double(t->mLineSpacing)}) : 0;
}

int Lua_Callbacks::ScriptCB_IFText_SetIntercharacterSpacing(lua_State* L) {
  int a;
  double v;
  VuvTextElement* t = Kind<VuvTextElement>(L, 1, a);
  if (!t || !ReadNumbers(L, a, 1, &v)) return 0;
  // The spacing goes through the element's setter, while the leading row writes its field
  // directly.
  t->SetIntercharacterSpacing(int16_t(ToInteger(v)));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetIntercharacterSpacing(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  return t ? PushNumbers(L, {double(t->mSpacing)}) : 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetTextExtent(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  return t ? PushNumbers(L, {double(t->GetTotalAdvance())}) : 0;
}

int Lua_Callbacks::ScriptCB_IFText_GetDisplayRect(lua_State* L) {
  int a;
  VuvTextElement* t = Kind<VuvTextElement>(L, 0, a);
  if (!t) return 0;
  float x0, y0, x1, y1;
  t->GetRect(x0, y0, x1, y1);
  return PushNumbers(L, {x0, y0, x1, y1});
}

int Lua_Callbacks::ScriptCB_IFText_SetTextPosition(lua_State* L) {
  int a;
  Kind<VuvTextElement>(L, 0, a, false);
  return 0;
}

// ---- flashy texts ----

// (element[, timing, flip, width, mirror, extra]).
int Lua_Callbacks::ScriptCB_IFFlashyText_Setup(lua_State* L) {
  int a;
  // Each argument after the element is optional but has a fixed place, so a script passes nil to
  // skip one.
  FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a, false);
  if (!f) return 0;
  auto flag = [f](bool set, uint8_t bit) {
    // The bit operations work on int, hence the casts back to 8 bits. The other flags in mFlags
    // stay as they were.
    f->mFlags = set ? uint8_t(f->mFlags | bit) : uint8_t(f->mFlags & ~bit);
  };
  // A number left out keeps the old value. The two flags differ: leaving them out clears them, so
  // a call with the element alone resets both flags and keeps the three numbers.
  if (lua_isnumber(L, a)) f->mFirstPhaseTime = float(lua_tonumber(L, a));
  // Presence counts, not the value: false or 0 also sets the flag, and only nil or a missing
  // argument clears it.
  flag(!lua_isnoneornil(L, a + 1), FlashyTextElement::kFlipRightCap);
  if (lua_isnumber(L, a + 2)) f->mWidthOverride = uint16_t(ToInteger(lua_tonumber(L, a + 2)));
  flag(!lua_isnoneornil(L, a + 3), FlashyTextElement::kMirror);
  // Only the low 8 bits remain, so 300 is stored as 44.
  if (lua_isnumber(L, a + 4)) f->mExtraWidth = uint8_t(ToInteger(lua_tonumber(L, a + 4)));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFFlashyText_SetTextColor(lua_State* L) {
  int a;
  FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a, false);
  if (!f) return 0;
  uint8_t c[3];
  for (int i = 0; i < 3; ++i) {
    // A channel that is missing or not a number becomes 255, so (10, nil, 30) gives 10, 255, 30.
    // The row always replaces the whole colour, and alpha is set to 255 with it.
    c[i] = lua_isnumber(L, a + i) ? uint8_t(ToInteger(lua_tonumber(L, a + i))) : 255;
  }
  f->mTextColor = VuvColor(c[0], c[1], c[2], 255);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFFlashyText_SetBackground(lua_State* L) {
  int a;
  FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a, false);
  if (!f) return 0;
  uint32_t t[3];
  for (int i = 0; i < 3; ++i) {
    // A missing name becomes 0 and never reaches VekHash as a null pointer. All three values are
    // passed on each call, so a name left out does not keep its earlier texture.
    t[i] = lua_isstring(L, a + i) ? VekHash(lua_tostring(L, a + i)).Get() : 0;
  }
  f->SetBackground(t[0], t[1], t[2]);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFFlashyText_SetBackgroundSize(lua_State* L) {
  int a;
  FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a, false);
  if (!f) return 0;
  int8_t m[4];
  for (int i = 0; i < 4; ++i) {
    // The sizes are signed 8-bit values from -128 to 127, so 200 would arrive as -56. A missing
    // one is 0, not the previous size.
    m[i] = lua_isnumber(L, a + i) ? int8_t(ToInteger(lua_tonumber(L, a + i))) : 0;
  }
  f->SetBackgroundSize(m[0], m[1], m[2], m[3]);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFFlashyText_SetBackgroundRightJustify(lua_State* L) {
  int a;
  FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a, false);
  if (!f) return 0;
  const uint8_t bit = FlashyTextElement::kRightJustify;
  // As with the flags of the setup row, false still turns this on; a script must pass nil or
  // nothing to turn it off.
  f->mFlags = lua_isnoneornil(L, a) ? uint8_t(f->mFlags & ~bit) : uint8_t(f->mFlags | bit);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFFlashyText_StartFlashiness(lua_State* L) {
  int a;
  if (FlashyTextElement* f = Kind<FlashyTextElement>(L, 0, a)) f->StartFlashiness();
  return 0;
}

// ---- bitmaps ----

int Lua_Callbacks::ScriptCB_IFImage_SetTexture(lua_State* L) {
  int a;
  VuvBitmapElement* b = Kind<VuvBitmapElement>(L, 1, a);
  const char* name = b ? Text(L, a) : nullptr;
  // The element is given only the hash of the name, so it does not depend on the Lua string
  // staying alive.
  if (name) b->SetTexture(VekHash(name).Get());
  return 0;
}

int Lua_Callbacks::ScriptCB_IFImage_SetRect(lua_State* L) {
  int a;
  double v[4];
  VuvBitmapElement* b = Kind<VuvBitmapElement>(L, 4, a);
  if (!b || !ReadNumbers(L, a, 4, v)) return 0;
  b->SetRect(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFImage_GetRect(lua_State* L) {
  int a;
  VuvBitmapElement* b = Kind<VuvBitmapElement>(L, 0, a);
  if (!b) return 0;
  float x0, y0, x1, y1;
  b->GetRect(x0, y0, x1, y1);
  return PushNumbers(L, {x0, y0, x1, y1});
}

// (element, u0, v0, u1, v1[, flag]): the flag is true when left out. With a handle the flag
// must be given: a handle and four numbers read as five arguments of the element being built.
int Lua_Callbacks::ScriptCB_IFImage_SetTexCoords(lua_State* L) {
  // With a handle and the flag there are six arguments, so a is 2 and the flag is argument 6.
  // Without a handle, a is 1 and the flag is argument 5; when only four numbers are given, that
  // index lies past the end and reads as true.
  int a;
  double v[4];
  // Four arguments are the element being built without the flag; otherwise the row counts five.
  VuvBitmapElement* b = Kind<VuvBitmapElement>(L, lua_gettop(L) == 4 ? 4 : 5, a);
  // Only the four coordinates must be numbers; the flag is read on its own afterwards.
  if (!b || !ReadNumbers(L, a, 4, v)) return 0;
  b->SetTexCoords(float(v[0]), float(v[1]), float(v[2]), float(v[3]), LuaHelper::GetBool(L, a + 4));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFImage_GetTexCoords(lua_State* L) {
  int a;
  VuvBitmapElement* b = Kind<VuvBitmapElement>(L, 0, a);
  if (!b) return 0;
  float u0, v0, u1, v1;
  b->GetTexCoords(u0, v0, u1, v1);
  return PushNumbers(L, {u0, v0, u1, v1});
}

int Lua_Callbacks::ScriptCB_IFMaskImage_SetMaskTexture(lua_State* L) {
  int a;
  VuvMaskedBitmapElement* m = Kind<VuvMaskedBitmapElement>(L, 1, a);
  const char* name = m ? Text(L, a) : nullptr;
  if (name) m->SetMaskTexture(VekHash(name).Get());
  return 0;
}

// (masked element, four numbers): the element's base texture coordinates; the mask's stay.
int Lua_Callbacks::ScriptCB_IFMaskImage_SetMaskTexCoords(lua_State* L) {
  int a;
  double v[4];
  VuvMaskedBitmapElement* m = Kind<VuvMaskedBitmapElement>(L, 4, a);
  if (!m || !ReadNumbers(L, a, 4, v)) return 0;
  // The false is the flag that ScriptCB_IFImage_SetTexCoords lets the script choose and takes as
  // true when left out.
  m->SetTexCoords(float(v[0]), float(v[1]), float(v[2]), float(v[3]), false);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFMaskImage_GetMaskTexCoords(lua_State* L) {
  int a;
  VuvMaskedBitmapElement* m = Kind<VuvMaskedBitmapElement>(L, 0, a);
  if (!m) return 0;
  float u0, u1, v0, v1;
  m->GetMaskTexCoords(u0, u1, v0, v1);
  // Both u values come first, then both v values. ScriptCB_IFImage_GetTexCoords alternates them as
  // u0, v0, u1, v1, so a script cannot treat the two results alike.
  return PushNumbers(L, {u0, u1, v0, v1});
}

// ---- models ----

int Lua_Callbacks::ScriptCB_IFModel_SetModel(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  const char* name = m ? Text(L, a) : nullptr;
  if (name) m->SetModel(VekHash(name).Get());
  return 0;
}

// (element, clip name): the banks file their clips by the VekTEMPHash of the name, so the
// element keeps that key.
int Lua_Callbacks::ScriptCB_IFModel_SetAnimation(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  const char* name = m ? Text(L, a) : nullptr;
  if (name) m->mAnimation = VekTEMPHash(name);
  return 0;
}

// (element, s): a positive scale pushes the model to depth 0.0045 / s; others do nothing.
int Lua_Callbacks::ScriptCB_IFModel_SetScale(lua_State* L) {
  int a;
  double s;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  if (!m || !ReadNumbers(L, a, 1, &s)) return 0;
  // The test is made on the float, so a tiny number that rounds to 0 is refused before the
  // division, and NaN fails it as well. A scale of 0.5 gives depth 0.009 and a scale of 1 gives
  // 0.0045: a larger scale means a smaller depth.
  const float scale = float(s);
  if (scale > 0.0f) m->mDepth = 0.0045f / scale;
  return 0;
}

int Lua_Callbacks::ScriptCB_IFModel_GetScale(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 0, a);
  return m ? PushNumbers(L, {m->mScale}) : 0;
}

int Lua_Callbacks::ScriptCB_IFModel_SetDepth(lua_State* L) {
  int a;
  double v;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  // This is the same field that ScriptCB_IFModel_SetScale writes, so the later call wins. Unlike
  // there, 0 and negative values are stored too.
  if (m && ReadNumbers(L, a, 1, &v)) m->mDepth = float(v);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFModel_GetDepth(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 0, a);
  return m ? PushNumbers(L, {m->mDepth}) : 0;
}

int Lua_Callbacks::ScriptCB_IFModel_SetOmegaY(lua_State* L) {
  int a;
  double v;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  // The number is stored without a conversion from degrees, unlike the angles of
  // ScriptCB_IFObj_SetRotation.
  if (m && ReadNumbers(L, a, 1, &v)) m->mSpinRate = float(v);
  return 0;
}

// (element, w, x, y, z): stored as (x, y, z, w).
int Lua_Callbacks::ScriptCB_IFModel_SetRotation(lua_State* L) {
  int a;
  double v[4];
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 4, a);
  if (!m || !ReadNumbers(L, a, 4, v)) return 0;
  // Scripts put w first while the constructor takes it last, so the identity (1, 0, 0, 0) becomes
  // VekQuaternion(0, 0, 0, 1).
  m->mRotation = VekQuaternion(float(v[1]), float(v[2]), float(v[3]), float(v[0]));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFModel_GetRotation(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 0, a);
  if (!m) return 0;
  const VekQuaternion& q = m->mRotation;
  // The order is the one ScriptCB_IFModel_SetRotation takes, so a script can hand the four results
  // back unchanged.
  return PushNumbers(L, {q.w, q.x, q.y, q.z});
}

int Lua_Callbacks::ScriptCB_IFModel_SetTranslation(lua_State* L) {
  int a;
  double v[3];
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 3, a);
  if (!m || !ReadNumbers(L, a, 3, v)) return 0;
  // The translation is replaced, not added to, so repeating a call does not move the model
  // further.
  m->mTranslation = VekVector3(float(v[0]), float(v[1]), float(v[2]));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFModel_GetTranslation(lua_State* L) {
  int a;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 0, a);
  if (!m) return 0;
  return PushNumbers(L, {m->mTranslation[0], m->mTranslation[1], m->mTranslation[2]});
}

int Lua_Callbacks::ScriptCB_IFModel_SetLighting(lua_State* L) {
  int a;
  double v;
  Vuv3DModelElement* m = Kind<Vuv3DModelElement>(L, 1, a);
  // The number is cut to an integer before the test, so 0.5 counts as 0 and turns the lighting
  // off, while -1 turns it on.
  if (m && ReadNumbers(L, a, 1, &v)) m->mLit = ToInteger(v) != 0;
  return 0;
}
