// Lua_Callbacks: the interface table's building rows and generic element rows. Scripts build
// screens in brackets (an AddIF row ... "ScriptCB_EndIFObj") under dotted names and then hold
// the elements only through the checked handle table. The library owns what the scripts
// build until the state ends (ReleaseInterface); an element that found no place in a tree is
// deleted when its bracket ends.

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksArgs.h"
#include "ui/FlashyTextElement.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvElementHandles.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvTextElement.h"

VuvInterfaceElement* Lua_Callbacks::pCurCreateObject = nullptr;
VuvScreenGroupElement* Lua_Callbacks::pCurCreateScreenGroup = nullptr;

using vek::script::ReadNumbers;

namespace {

constexpr const char* kDefaultFont = "gamefont_small";

// What the scripts built, owned here until the state ends.
std::vector<std::unique_ptr<VuvInterfaceElement>> gElements;
std::vector<std::unique_ptr<IFScreen>> gScreens;
// The element being built when it found no place in a tree: deleted when its bracket ends.
VuvInterfaceElement* gInNoTree = nullptr;

template <class T>
T* Own(std::unique_ptr<T> made) {
  T* element = made.get();
  gElements.push_back(std::move(made));
  return element;
}

void Delete(VuvInterfaceElement* element) {
  auto it = std::find_if(gElements.begin(), gElements.end(),
                         [element](const auto& owned) { return owned.get() == element; });
  if (it != gElements.end()) gElements.erase(it);
}

// The current viewport's slot of the screen being built; -1 outside viewports 0 and 1.
int ScreenSlot() {
  const Lua_Callbacks::Services& services = Lua_Callbacks::GetServices();
  const int viewport = services.guiViewport ? services.guiViewport() : 0;
  return viewport >= 0 && viewport < Lua_Callbacks::kGuiViewports ? viewport : -1;
}

// Splits a dotted path: the parent part into parent (false, with a warning, when it is longer
// than the limit); no dot: an empty parent.
bool ParentOf(const char* path, char (&parent)[Lua_Callbacks::kMaxParentName + 1], bool& dotted) {
  const char* dot = std::strrchr(path, '.');
  dotted = dot != nullptr;
  parent[0] = 0;
  if (!dot) return true;
  const size_t length = size_t(dot - path);
  VEK_FAIL_COND_V(length > Lua_Callbacks::kMaxParentName, false,
                  "interface script: the parent part of \"%.40s...\" is longer than %zu characters",
                  path, Lua_Callbacks::kMaxParentName);
  std::memcpy(parent, path, length);
  parent[length] = 0;
  return true;
}

// A new screen group made for a screen, with the safe zone on; null when the screen refuses it
// (it is deleted at once).
VuvScreenGroupElement* GroupOnScreen(IFScreen* screen, const char* path) {
  auto group = std::make_unique<VuvScreenGroupElement>(path);
  group->mUseSafeZone = true;
  if (!screen->AddToScreen(group.get())) return nullptr;
  return Own(std::move(group));
}

// The text of a row that takes exactly one; null otherwise.
const char* OnlyText(lua_State* L) {
  return lua_gettop(L) == 1 && lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
}

// Places a new element of the AddIF rows: it becomes the element being built, inside the
// named parent group or in a screen group of its own on the named screen; without a place it
// stays current in no tree.
void AddToHierarchy(std::unique_ptr<VuvInterfaceElement> made, const char* path) {
  VuvInterfaceElement* element = Own(std::move(made));
  element->mVisible = true;
  Lua_Callbacks::pCurCreateObject = element;
  Lua_Callbacks::pCurCreateScreenGroup = nullptr;
  gInNoTree = element;
  char parent[Lua_Callbacks::kMaxParentName + 1];
  bool dotted = false;
  if (!ParentOf(path, parent, dotted) || !dotted) return;
  if (IFScreen* screen = IFScreen::Find(VekHash(parent).Get())) {
    VuvScreenGroupElement* group = GroupOnScreen(screen, path);
    if (!group) return;
    Lua_Callbacks::pCurCreateScreenGroup = group;
    group->AddElement(element);
  } else {
    VuvInterfaceElement* found = VuvInterfaceElement::Find(parent);
    if (!found || !found->IsGroup()) return;
    static_cast<VuvGroupElement*>(found)->AddElement(element);
  }
  gInNoTree = nullptr;
  element->AddToSearchList(path);
}

// The path of an AddIF row: exactly one text while nothing is being built.
const char* NewElementPath(lua_State* L) {
  const char* path = OnlyText(L);
  return path && !Lua_Callbacks::pCurCreateObject ? path : nullptr;
}

}  // namespace

// ---- the convention ----

bool Lua_Callbacks::Util_GetVuvInterfaceElement(lua_State* L, int n, VuvInterfaceElement*& element,
                                                int& next, bool strict) {
  const int top = lua_gettop(L);
  element = nullptr;
  if (top > n && lua_islightuserdata(L, 1)) {
    next = 2;
    if (strict && top > n + 1) return false;
    element = VuvElementHandles::Resolve(lua_touserdata(L, 1));
  } else {
    next = 1;
    if (top < n || (strict && top > n + 1)) return false;
    element = pCurCreateObject;
  }
  return element != nullptr;
}

bool Lua_Callbacks::Util_GetVuvScreenGroupElement(lua_State* L, int n,
                                                  VuvScreenGroupElement*& group, int& next,
                                                  bool strict) {
  const int top = lua_gettop(L);
  group = nullptr;
  if (top > n && lua_islightuserdata(L, 1)) {
    next = 2;
    if (strict && top > n + 1) return false;
    VuvInterfaceElement* element = VuvElementHandles::Resolve(lua_touserdata(L, 1));
    if (!element || !element->IsScreenGroup()) return false;
    group = static_cast<VuvScreenGroupElement*>(element);
  } else {
    next = 1;
    if (top < n || (strict && top > n + 1)) return false;
    group = pCurCreateScreenGroup;
  }
  return group != nullptr;
}

void Lua_Callbacks::ReleaseInterface() {
  pCurCreateObject = nullptr;
  pCurCreateScreenGroup = nullptr;
  gInNoTree = nullptr;
  for (IFScreen*& screen : IFScreen::spCurrentScreen) {
    for (const auto& owned : gScreens) {
      if (owned.get() == screen) screen = nullptr;
    }
  }
  // Each element unlinks itself and gives its handle back; the groups do not own children.
  gElements.clear();
  gScreens.clear();
}

size_t Lua_Callbacks::BuiltElementCount() { return gElements.size(); }
size_t Lua_Callbacks::BuiltScreenCount() { return gScreens.size(); }

// ---- screens and building ----

// (name): a new screen becomes the current viewport's screen being built.
int Lua_Callbacks::ScriptCB_AddIFScreen(lua_State* L) {
  const char* name = OnlyText(L);
  const int slot = ScreenSlot();
  if (!name || slot < 0) return 0;
  gScreens.push_back(std::make_unique<IFScreen>(name));
  IFScreen::spCurrentScreen[slot] = gScreens.back().get();
  return 0;
}

// (name, viewport): the viewport the screen being built shows on.
int Lua_Callbacks::ScriptCB_SetIFScreenViewport(lua_State* L) {
  const int slot = ScreenSlot();
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 2) || slot < 0) return 0;
  if (IFScreen* screen = IFScreen::spCurrentScreen[slot]) {
    screen->mViewport = ToInteger(lua_tonumber(L, 2));
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_EndIFScreen(lua_State* L) {
  const int slot = ScreenSlot();
  if (lua_gettop(L) != 1 || slot < 0) return 0;
  IFScreen::spCurrentScreen[slot] = nullptr;
  return 0;
}

// (path): a group under the named screen (in a screen group) or parent group. Without a dot a
// top-level screen group that no screen holds: registered under its name, it is what the
// screen manager shows as a popup or an error box. A missing or non-group parent creates
// nothing.
int Lua_Callbacks::ScriptCB_AddIFContainer(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  pCurCreateObject = nullptr;
  pCurCreateScreenGroup = nullptr;
  char parent[kMaxParentName + 1];
  bool dotted = false;
  if (!ParentOf(path, parent, dotted)) return 0;
  VuvInterfaceElement* made = nullptr;
  if (!dotted) {
    auto group = std::make_unique<VuvScreenGroupElement>(path);
    group->mUseSafeZone = true;
    pCurCreateScreenGroup = Own(std::move(group));
    made = pCurCreateScreenGroup;
  } else if (IFScreen* screen = IFScreen::Find(VekHash(parent).Get())) {
    pCurCreateScreenGroup = GroupOnScreen(screen, path);
    made = pCurCreateScreenGroup;
    if (!made) return 0;
  } else {
    VuvInterfaceElement* found = VuvInterfaceElement::Find(parent);
    if (!found || !found->IsGroup()) return 0;
    made = Own(std::make_unique<VuvGroupElement>(path));
    static_cast<VuvGroupElement*>(found)->AddElement(made);
  }
  pCurCreateObject = made;
  made->AddToSearchList(path);
  return 0;
}

int Lua_Callbacks::ScriptCB_AddIFText(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  auto text = std::make_unique<VuvTextElement>();
  text->SetFont(kDefaultFont);
  AddToHierarchy(std::move(text), path);
  return 0;
}

int Lua_Callbacks::ScriptCB_AddIFFlashyText(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  auto text = std::make_unique<FlashyTextElement>();
  text->Init();
  AddToHierarchy(std::move(text), path);
  return 0;
}

int Lua_Callbacks::ScriptCB_AddIFImage(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  auto image = std::make_unique<VuvBitmapElement>();
  image->SetRect(0.0f, 0.0f, 100.0f, 100.0f);
  AddToHierarchy(std::move(image), path);
  return 0;
}

int Lua_Callbacks::ScriptCB_AddIFMaskImage(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  auto image = std::make_unique<VuvMaskedBitmapElement>();
  image->SetRect(0.0f, 0.0f, 100.0f, 100.0f);
  AddToHierarchy(std::move(image), path);
  return 0;
}

int Lua_Callbacks::ScriptCB_AddIFModel(lua_State* L) {
  const char* path = NewElementPath(L);
  if (!path) return 0;
  AddToHierarchy(std::make_unique<Vuv3DModelElement>(), path);
  return 0;
}

// (anything): ends the bracket; an element that found no place in a tree goes with it.
int Lua_Callbacks::ScriptCB_EndIFObj(lua_State*) {
  if (!pCurCreateObject) return 0;
  if (gInNoTree == pCurCreateObject) Delete(gInNoTree);
  gInNoTree = nullptr;
  pCurCreateObject = nullptr;
  pCurCreateScreenGroup = nullptr;
  return 0;
}

// (): the handle of the element being built.
int Lua_Callbacks::ScriptCB_IFObj_GetCPointer(lua_State* L) {
  if (!pCurCreateObject) return 0;
  lua_pushlightuserdata(L, VuvElementHandles::Get(pCurCreateObject));
  return 1;
}

int Lua_Callbacks::ScriptCB_IFObj_SetUseSafezone(lua_State* L) {
  VuvScreenGroupElement* group;
  int a;
  double v;
  if (!Util_GetVuvScreenGroupElement(L, 1, group, a, true) || !ReadNumbers(L, a, 1, &v)) return 0;
  group->mUseSafeZone = v >= 0.1;
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_SetScreenPosition(lua_State* L) {
  VuvScreenGroupElement* group;
  int a;
  double v[2];
  if (!Util_GetVuvScreenGroupElement(L, 2, group, a, true) || !ReadNumbers(L, a, 2, v)) return 0;
  group->mScreenX = float(v[0]);
  group->mScreenY = float(v[1]);
  return 0;
}

// ---- generic properties ----

int Lua_Callbacks::ScriptCB_IFObj_GetVis(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  LuaHelper::PushBool(L, e->mVisible);
  return 1;
}

// (element[, flag]): a handle alone shows the element (a flag beyond the arguments is true).
int Lua_Callbacks::ScriptCB_IFObj_SetVis(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, false)) return 0;
  e->mVisible = LuaHelper::GetBool(L, a);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_IsEnabled(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->mVisible ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_IFObj_Enable(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v;
  if (!Util_GetVuvInterfaceElement(L, 1, e, a, true) || !ReadNumbers(L, a, 1, &v)) return 0;
  e->mVisible = ToInteger(v) != 0;
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_IsGroup(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->IsGroup() ? 1 : 0);
  return 1;
}

int Lua_Callbacks::ScriptCB_IFObj_GetZOrder(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->GetZOrder());
  return 1;
}

namespace {

// The screen group that z-order changes of the element being built also reach.
VuvScreenGroupElement* OwnGroupOf(VuvInterfaceElement* element) {
  VuvScreenGroupElement* group = Lua_Callbacks::pCurCreateScreenGroup;
  return element == Lua_Callbacks::pCurCreateObject && group && group != element ? group : nullptr;
}

}  // namespace

int Lua_Callbacks::ScriptCB_IFObj_SetZOrder(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v;
  if (!Util_GetVuvInterfaceElement(L, 1, e, a, true) || !ReadNumbers(L, a, 1, &v)) return 0;
  const uint8_t z = uint8_t(ToInteger(v) & 0xFF);
  e->SetZOrder(z);
  if (VuvScreenGroupElement* group = OwnGroupOf(e)) group->SetZOrder(z);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_BringToFront(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  e->BringToFront();
  if (VuvScreenGroupElement* group = OwnGroupOf(e)) group->BringToFront();
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_SendToBack(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  e->SendToBack();
  if (VuvScreenGroupElement* group = OwnGroupOf(e)) group->SendToBack();
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_GetColor(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->mColor.r);
  lua_pushnumber(L, e->mColor.g);
  lua_pushnumber(L, e->mColor.b);
  return 3;
}

int Lua_Callbacks::ScriptCB_IFObj_SetColor(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v[3];
  if (!Util_GetVuvInterfaceElement(L, 3, e, a, true) || !ReadNumbers(L, a, 3, v)) return 0;
  e->mColor.r = uint8_t(ToInteger(v[0]) & 0xFF);
  e->mColor.g = uint8_t(ToInteger(v[1]) & 0xFF);
  e->mColor.b = uint8_t(ToInteger(v[2]) & 0xFF);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_GetAlpha(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->mColor.a);
  return 1;
}

// (element, a): 255 above 0.99, else 255 a truncated (its low 8 bits).
int Lua_Callbacks::ScriptCB_IFObj_SetAlpha(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v;
  if (!Util_GetVuvInterfaceElement(L, 1, e, a, true) || !ReadNumbers(L, a, 1, &v)) return 0;
  const float alpha = float(v);
  e->mColor.a = alpha > 0.99f ? 255 : uint8_t(ToInteger(255.0f * alpha) & 0xFF);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_GetPos(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, true)) return 0;
  lua_pushnumber(L, e->mMatrix[3][0]);
  lua_pushnumber(L, e->mMatrix[3][1]);
  return 2;
}

// (element, x, y[, z]): x and y are 0 unless both are numbers; z only when it is one.
int Lua_Callbacks::ScriptCB_IFObj_SetPos(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 2, e, a, false)) return 0;
  float x = 0.0f, y = 0.0f;
  if (lua_isnumber(L, a) && lua_isnumber(L, a + 1)) {
    x = float(lua_tonumber(L, a));
    y = float(lua_tonumber(L, a + 1));
  }
  if (lua_isnumber(L, a + 2)) {
    e->SetPosition(x, y, float(lua_tonumber(L, a + 2)));
  } else {
    e->SetPosition(x, y);
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_SetWidthHeight(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v[2];
  if (!Util_GetVuvInterfaceElement(L, 2, e, a, true) || !ReadNumbers(L, a, 2, v)) return 0;
  e->Scale(float(v[0]), float(v[1]));
  return 0;
}

// (element[, x, y, z degrees]): the rotation (Y, then X, then Z) applied before the element's
// own matrix, so a moved element turns in place.
int Lua_Callbacks::ScriptCB_IFObj_SetRotation(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  if (!Util_GetVuvInterfaceElement(L, 0, e, a, false)) return 0;
  float angle[3];
  for (int i = 0; i < 3; ++i) {
    angle[i] = lua_isnumber(L, a + i) ? float(lua_tonumber(L, a + i)) : 0.0f;
  }
  constexpr float toRadians = float(3.14159265358979323846 / 180.0);
  VekMatrix rotation;
  rotation.SetRotateY(angle[1] * toRadians);
  rotation.RotateX(angle[0] * toRadians);
  rotation.RotateZ(angle[2] * toRadians);
  e->SetMatrix(rotation * e->mMatrix);
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_SetRelativeRotation(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v[3];
  if (!Util_GetVuvInterfaceElement(L, 3, e, a, true) || !ReadNumbers(L, a, 3, v)) return 0;
  e->Rotate(float(v[0]), float(v[1]), float(v[2]));
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_SetBasicRotation(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  double v;
  if (!Util_GetVuvInterfaceElement(L, 1, e, a, true) || !ReadNumbers(L, a, 1, &v)) return 0;
  e->Rotate(float(v));
  return 0;
}

// "GetPosition", "SetPosition", "GetWidthHeight": the element is resolved, nothing else.
int Lua_Callbacks::ScriptCB_IFObj_ResolveOnly(lua_State* L) {
  VuvInterfaceElement* e;
  int a;
  Util_GetVuvInterfaceElement(L, 0, e, a, true);
  return 0;
}

// ---- hot spots: always a handle in argument 1 ----

namespace {

VuvInterfaceElement* HandleArgument(lua_State* L) {
  return lua_islightuserdata(L, 1) ? VuvElementHandles::Resolve(lua_touserdata(L, 1)) : nullptr;
}

}  // namespace

// (element[, margin | w, h | x0, y0, x1, y1]).
int Lua_Callbacks::ScriptCB_IFObj_CreateHotSpot(lua_State* L) {
  const int top = lua_gettop(L);
  if (top != 1 && top != 2 && top != 3 && top != 5) return 0;
  VuvInterfaceElement* e = HandleArgument(L);
  double v[4] = {};
  if (!e || !ReadNumbers(L, 2, top - 1, v)) return 0;
  if (top <= 2) {
    e->CreateHotSpot(float(v[0]));
    return 0;
  }
  if (!e->mHotSpot) e->mHotSpot = new VuvHotSpot();
  if (top == 3) {
    e->mHotSpot->SetRect(0.0f, 0.0f, float(v[0]), float(v[1]));
  } else {
    e->mHotSpot->SetRect(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IFObj_RemoveHotSpot(lua_State* L) {
  VuvInterfaceElement* e = lua_gettop(L) == 1 ? HandleArgument(L) : nullptr;
  if (!e) return 0;
  delete e->mHotSpot;
  e->mHotSpot = nullptr;
  return 0;
}

// (element): true when the first player's menu cursor lies inside the element's hot spot.
int Lua_Callbacks::ScriptCB_IFObj_TestHotSpot(lua_State* L) {
  VuvInterfaceElement* e = lua_gettop(L) == 1 ? HandleArgument(L) : nullptr;
  if (!e) return 0;
  float x = 0.0f, y = 0.0f;
  const Services& services = GetServices();
  const bool mouse = services.guiMousePosition && services.guiMousePosition(&x, &y);
  LuaHelper::PushBool(L, mouse && e->mHotSpot && e->mHotSpot->IsPointInside(x, y));
  return 1;
}

// (element, x, y): inside flag and the point as fractions of the hot spot.
int Lua_Callbacks::ScriptCB_IFObj_MouseOver(lua_State* L) {
  VuvInterfaceElement* e = lua_gettop(L) == 3 ? HandleArgument(L) : nullptr;
  double v[2];
  if (!e || !ReadNumbers(L, 2, 2, v)) return 0;
  bool inside = false;
  float u = 0.0f, w = 0.0f;
  if (e->mHotSpot) inside = e->mHotSpot->GetLocalScaledCoordinates(float(v[0]), float(v[1]), u, w);
  LuaHelper::PushBool(L, inside);
  lua_pushnumber(L, u);
  lua_pushnumber(L, w);
  return 3;
}
