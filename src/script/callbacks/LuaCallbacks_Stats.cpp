// Lua_Callbacks: the end-of-battle statistics screens. The rows read the teams, their
// characters and each character's PlayerStats, and fill the list globals the screens show:
// the two team score lists, one player's personal statistics and the battle's awards; the
// title rows write the screens' text and model elements by name.

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekUnicode.h"
#include "core/VuvColor.h"
#include "entity/EntityClass.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvTextElement.h"
#include "weapon/WeaponClass.h"

// The mode picks a row of kSortOrder and the flag reverses that row's first criterion. Both are
// shared by the two team lists and persist between calls until ResetStatsRows.
int Lua_Callbacks::gTeamStatsSortMode = 0;
bool Lua_Callbacks::gTeamStatsSortInvert = false;

namespace {

// Each record's row index in its team's sorted list, by the record's index; -1: not listed.
std::vector<int> sRanks;

constexpr int kNameUnits = 64;  // a character's name: 63 characters and the terminator
constexpr int kRowUnits = 256;  // a list row's text

// The sort criteria in the order each mode tries them.
enum Criterion : uint8_t { kKills, kDeaths, kPoints, kName };
// Each row names all four criteria, its own first, so that ties are settled by the remaining ones.
// TeamStatSortCallback walks a row from left to right.
constexpr Criterion kSortOrder[Lua_Callbacks::kSortModes][4] = {
    {kKills, kDeaths, kPoints, kName},
    {kDeaths, kKills, kPoints, kName},
    {kPoints, kKills, kDeaths, kName},
    {kName, kKills, kDeaths, kPoints},
};

// A side's icon model per side code (neutral, then the four sides).
constexpr const char* kSideIcons[5] = {"icon_neutral", "icon_tam", "icon_dru", "icon_vor",
                                       "icon_kel"};
// The missions on which a team of another side shows side 3's icon.
constexpr uint32_t kOtherSideMissions[] = {0x2B6C2D0D, 0xCDB830BD, 0x41C2E16A};
// This code lies just past the end of kSideIcons, so it must never be used as an index there;
// SideIcon handles it apart.
constexpr int kOtherSide = 5;

// The localized labels of the personal rows and of the eight awards.
constexpr const char* kPersonalLabels[] = {
    "ifs.stats.headshots",    "ifs.stats.favclass",      "ifs.stats.favweapon",
    "ifs.stats.favvehicle",   "ifs.stats.livingstreak",  "ifs.stats.narrowescapes",
    "ifs.stats.vehiclesdestroyed", "ifs.stats.nemesis",  "ifs.stats.bait"};
constexpr const char* kAwardLabels[Lua_Callbacks::kAwardRows] = {
    "ifs.awards.vehicles",  "ifs.awards.multikill", "ifs.awards.camping",
    "ifs.awards.lowhealth", "ifs.awards.teamkills", "ifs.awards.streak",
    "ifs.awards.deaths",    "ifs.awards.headshots"};
constexpr int kTimeAward = 2;  // the camping award shows minutes and seconds

// The whole buffer is zeroed and at most units - 1 characters are converted, so the result stays
// terminated even when the text is cut. A null text gives an empty one.
void ToUnicode(uint16_t* out, size_t units, const char* text) {
  std::memset(out, 0, units * sizeof(uint16_t));
  VekUnicode::ustrncnv(out, text ? text : "", unsigned(units - 1));
}

// A label: the localized text of the key, or the key itself.
const uint16_t* Label(const char* key, uint16_t* buffer, size_t units) {
  // The result points either into the localization database or into the caller's buffer. In the
  // second case it holds only until the buffer is filled again, so a row must be pushed before the
  // next label is looked up.
  if (const uint16_t* text = LocalizeDB::FindKey(key, true)) return text;
  ToUnicode(buffer, units, key);
  return buffer;
}

// One listed character. The pointers are borrowed, stats may be null, and the converted name is
// stored inside the entry so that the sort and the row can both use it.
struct Entry {
  Character* character;
  PlayerStats* stats;
  uint16_t name[kNameUnits];
};

int Value(const Entry& e, Criterion c) {
  // A character without a record counts as 0 in every numeric column and is still listed.
  if (!e.stats) return 0;
  switch (c) {
    case kKills: return e.stats->GetKills(-1);
    case kDeaths: return e.stats->GetDeaths(-1);
    case kPoints: return e.stats->GetCommandPostPoints(-1);
    case kName: break;
  }
  return 0;
}

}  // namespace

// Compares as a sort expects: negative puts a first, positive puts b first. In mode 0, with 5
// kills each and 3 deaths against 1, the kills give 0 and the deaths give 3 - 1 = 2, so b comes
// first.
int Lua_Callbacks::TeamStatSortCallback(const TeamStatKeys& a, const TeamStatKeys& b) {
  // An out-of-range mode falls back to 0, which keeps the index into kSortOrder within the table.
  const int mode = gTeamStatsSortMode >= 0 && gTeamStatsSortMode < kSortModes ? gTeamStatsSortMode
                                                                               : 0;
  for (int i = 0; i < 4; ++i) {
    int order = 0;
    switch (kSortOrder[mode][i]) {
      case kKills: order = b.kills - a.kills; break;     // more first
      case kDeaths: order = a.deaths - b.deaths; break;  // fewer first
      case kPoints: order = b.points - a.points; break;  // more first
      case kName: order = VekUnicode::ustrcmp(b.name, a.name); break;
    }
    // Only the leading criterion is reversed. The tie-breakers keep their direction, so players
    // level on it stand in the same order in both views.
    if (i == 0 && gTeamStatsSortInvert) order = -order;
    if (order != 0) return order;
  }
  return 0;
}

namespace {

// The name refers to the entry's own buffer, so the keys must not outlive the entry. The entry
// comes in by reference for that reason: a by-value parameter would leave the name dangling on
// return.
Lua_Callbacks::TeamStatKeys Keys(const Entry& e) {
  return {Value(e, kKills), Value(e, kDeaths), Value(e, kPoints), e.name};
}

// The characters of a team in list order, with their names.
std::vector<Entry> TeamEntries(const Team* team) {
  std::vector<Entry> entries;
  if (!team) return entries;
  for (int i = 0; i < team->GetCharacterCount(); ++i) {
    Character* c = team->GetCharacter(i);
    // Empty slots are skipped, so the list can be shorter than the team's character count.
    if (!c) continue;
    Entry e{c, PlayerStats::Find(c), {}};
    ToUnicode(e.name, kNameUnits, c->GetName());
    entries.push_back(e);
  }
  return entries;
}

bool StatsMissing() {
  const auto missing = Lua_Callbacks::GetServices().statsMissing;
  // Without the service installed, the statistics count as present.
  return missing && missing();
}

// A score-list row: label, three number texts, colour.
void PushScoreRow(lua_State* L, int index, const uint16_t* label, int v1, int v2, int v3,
                  VuvColor colour) {
  // Expects the list table on top of the stack. The new row goes above it, which makes the list -2
  // when lua_rawseti stores the row and pops it, so the stack ends as it began.
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "labelustr", label);
  // Sixteen characters hold any 32-bit value: the longest, -2147483648, takes 11 and the
  // terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%d", v1);
  LuaHelper::TableWriteVal(L, "val1str", number);
  std::snprintf(number, sizeof number, "%d", v2);
  LuaHelper::TableWriteVal(L, "val2str", number);
  std::snprintf(number, sizeof number, "%d", v3);
  LuaHelper::TableWriteVal(L, "val3str", number);
  LuaHelper::TableWriteVal(L, "ColorR", int(colour.r));
  LuaHelper::TableWriteVal(L, "ColorG", int(colour.g));
  LuaHelper::TableWriteVal(L, "ColorB", int(colour.b));
  lua_rawseti(L, -2, index);
}

// A personal or award row with UTF-16 contents.
void PushTextRow(lua_State* L, int index, const uint16_t* label, const uint16_t* contents) {
  // Null texts are replaced by this empty one, so both fields are written for every row.
  static const uint16_t kEmpty[1] = {0};
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "labelustr", label ? label : kEmpty);
  LuaHelper::TableWriteVal(L, "contentsustr", contents ? contents : kEmpty);
  lua_rawseti(L, -2, index);
}

// The same with an 8-bit number text as contents.
void PushNumberRow(lua_State* L, int index, const uint16_t* label, int value) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  lua_newtable(L);
  LuaHelper::TableWriteVal(L, "labelustr", label);
  LuaHelper::TableWriteVal(L, "contentsstr", number);
  lua_rawseti(L, -2, index);
}

// The one row a client shows before the host's statistics arrive.
void SetFixRow(lua_State* L, const char* global) {
  // The text has 12 characters, so it fits the 16 units with its terminator.
  uint16_t label[16];
  ToUnicode(label, 16, "fix MP stats");
  lua_newtable(L);
  PushScoreRow(L, 1, label, 0, 0, 0, VuvColor::WHITE);
  lua_setglobal(L, global);
}

Team* TeamAt(int index) {
  return index >= 0 && index < Lua_Callbacks::kTeamCount ? TeamManager::GetTeam(index) : nullptr;
}

// The text of a name with " (%d)", or an empty text without a holder or a count.
void NameAndCount(uint16_t* out, size_t units, const Character* who, int count) {
  std::memset(out, 0, units * sizeof(uint16_t));
  if (!who || count == 0) return;
  char text[96];
  // A name too long for the buffer is cut by snprintf, which can cost the count at the end but
  // keeps the text terminated.
  std::snprintf(text, sizeof text, "%s (%d)", who->GetName(), count);
  VekUnicode::ustrncnv(out, text, unsigned(units - 1));
}

// Searches every team for the character whose record has this index and returns the first match.
// The award and nemesis values are record indices, not characters, so this is the way back to a
// name; null means no present character owns the record.
Character* CharacterOfRecord(int recordIndex) {
  for (int t = 0; t < Lua_Callbacks::kTeamCount; ++t) {
    const Team* team = TeamManager::GetTeam(t);
    if (!team) continue;
    for (int i = 0; i < team->GetCharacterCount(); ++i) {
      Character* c = team->GetCharacter(i);
      const PlayerStats* s = c ? PlayerStats::Find(c) : nullptr;
      if (s && s->GetIndex() == recordIndex) return c;
    }
  }
  return nullptr;
}

// A model element found by its path, or null with nothing done.
Vuv3DModelElement* ModelElement(const char* path) {
  VuvInterfaceElement* e = VuvInterfaceElement::Find(path);
  // The type is tested before the downcast, because a path can also lead to an element of another
  // kind.
  return e && e->IsModel() ? static_cast<Vuv3DModelElement*>(e) : nullptr;
}

void SetModel(const char* path, uint32_t icon, VuvColor colour) {
  if (Vuv3DModelElement* m = ModelElement(path)) {
    m->SetModel(icon);
    m->mColor = colour;
  }
}

// Builds a title such as "Name : 150" from the team's name and its present reinforcement count.
// The text is a snapshot and must be set again when the count changes.
void SetTitle(const char* path, const Team* team) {
  VuvInterfaceElement* e = VuvInterfaceElement::Find(path);
  if (!e || !e->IsText() || !team) return;
  uint16_t text[kRowUnits];
  ToUnicode(text, kRowUnits, team->GetName());
  // The team's plain name is only the fallback. When a display name exists the buffer is cleared
  // and filled again, so nothing of a longer plain name remains behind it.
  if (const uint16_t* shown = team->GetDisplayName()) {
    std::memset(text, 0, sizeof text);
    VekUnicode::ustrncpy(text, shown, kRowUnits - 1);
  }
  int count = 0, start = 0;
  float timer = 0.0f;
  team->GetReinforcements(&count, &start, &timer);
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, " : %d", count);
  uint16_t tail[24];
  ToUnicode(tail, 24, suffix);
  VekUnicode::ustrncat(text, tail, kRowUnits - 1);
  static_cast<VuvTextElement*>(e)->SetText(text);
}

// (row, team): an integer team argument read by the checking reader; true for 0..7.
bool ReadTeam(lua_State* L, int index, const char* row, int& team) {
  team = Lua_Callbacks::ToInteger(LuaScript::ReadLuaNumber(L, index));
  if (team >= 0 && team < Lua_Callbacks::kTeamCount) return true;
  VEK_WARN("%s: team %d refused (teams are 0 to %d)", row, team, Lua_Callbacks::kTeamCount - 1);
  return false;
}

}  // namespace

// Returns the hash of the icon's name, or 0 for no icon. Codes 0 to 4 index the table directly;
// code 5 gets an icon only on the listed missions. ScriptCB_TeamStatsSetTitles relies on 0 for a
// null team as well.
uint32_t Lua_Callbacks::SideIcon(const Team* team) {
  if (!team) return 0;
  const int code = team->GetSideCode();
  if (code >= 0 && code < 5) return VekHash(kSideIcons[code]).Get();
  if (code == kOtherSide && GetServices().missionHash) {
    const uint32_t mission = GetServices().missionHash();
    for (uint32_t hash : kOtherSideMissions) {
      if (hash == mission) return VekHash(kSideIcons[3]).Get();
    }
  }
  return 0;
}

void Lua_Callbacks::Stats_AddLabelNameTime(lua_State* L, int index, const uint16_t* label,
                                           const uint16_t* name, float seconds) {
  // A null name leaves the contents empty and drops the time too, while an empty name shows the
  // time alone.
  uint16_t contents[kRowUnits] = {};
  if (name) {
    size_t n = 0;
    // Copying stops at 240 units, leaving 15 for the time and one for the terminator. Line breaks
    // become spaces so that a two-line name fits a single row.
    for (; name[n] && n < size_t(kRowUnits) - 16; ++n) contents[n] = name[n] == '\n' ? ' ' : name[n];
    // Negative, NaN and huge values become 0, since converting a float beyond the int range is
    // undefined. The bound also keeps the time within its 15 units. For example, 125.7 seconds
    // gives 125 and shows as " 2:05".
    const int whole = seconds > 0.0f && seconds < 1e9f ? int(seconds) : 0;
    char time[24];
    std::snprintf(time, sizeof time, " %d:%02d", whole / 60, whole % 60);
    VekUnicode::ustrncnv(contents + n, time, unsigned(kRowUnits - 1 - n));
  }
  PushTextRow(L, index, label, contents);
}

// Fills one side's list global with the sorted rows and returns the zero-based row of the local
// player, or -1 when none is listed. It also records every row in sRanks, which
// ScriptCB_GetPersonalStats needs to find a player by rank.
int Lua_Callbacks::ScriptCB_GetTeamstats(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  const double sideValue = lua_tonumber(L, 1);
  // Written as a negated match so that a NaN or a fraction such as 0.5 is refused as well, before
  // the cast to int.
  if (!(sideValue == 0.0 || sideValue == 1.0)) {
    VEK_WARN("ScriptCB_GetTeamstats: side %g refused (sides are 0 and 1)", sideValue);
    return 0;
  }
  const int side = int(sideValue);
  DoPeriodicLuaGC(L, true);
  const char* global = side == 0 ? "teamstats_listbox_contentsL" : "teamstats_listbox_contentsR";
  if (StatsMissing()) {
    SetFixRow(L, global);
    return 0;
  }
  // Clearing the global first releases its hold on the old list, so the collector may reclaim that
  // one while the new one is being built.
  lua_pushnil(L);
  lua_setglobal(L, global);

  // Kept between calls: the tables below can raise the script machine's memory error, whose
  // jump would skip a local list's destructor.
  static std::vector<Entry> entries;
  entries = TeamEntries(TeamAt(side + 1));
  // The comparison must be strictly less than zero: std::sort requires that equal entries do not
  // come before each other.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return TeamStatSortCallback(Keys(a), Keys(b)) < 0;
  });
  // Both sides keep their ranks in this one table, so it is reset when the record count changes
  // and not on each call; otherwise listing the right side would wipe the ranks of the left.
  if (sRanks.size() != size_t(std::max(PlayerStats::GetCount(), 0))) {
    sRanks.assign(size_t(std::max(PlayerStats::GetCount(), 0)), -1);
  }
  int localRow = -1;
  lua_newtable(L);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // The conversion to size_t turns a negative index into a huge one, so a single comparison
    // guards both ends. The rank stored is zero-based, one less than the row number in the Lua
    // list.
    if (e.stats && size_t(e.stats->GetIndex()) < sRanks.size()) sRanks[size_t(e.stats->GetIndex())] = int(i);
    // Bots are grey, other human players yellow and local players white. With several local
    // players, localRow ends on the one listed last.
    VuvColor colour = VuvColor::MDGREY;
    if (!e.character->IsBot()) {
      colour = e.character->IsLocalPlayer() ? VuvColor::WHITE : VuvColor::YELLOW;
      if (e.character->IsLocalPlayer()) localRow = int(i);
    }
    PushScoreRow(L, int(i) + 1, e.name, Value(e, kKills), Value(e, kDeaths), Value(e, kPoints),
                 colour);
  }
  // Side 0 shows team 1 and side 1 team 2, so 2 - side is the opposing team. The shorter list is
  // padded with blank grey rows: 12 entries against 16 characters adds rows 13 to 16.
  const Team* other = TeamAt(2 - side);
  const int otherCount = other ? other->GetCharacterCount() : 0;
  static const uint16_t kSpace[2] = {' ', 0};
  for (int i = int(entries.size()); i < otherCount; ++i) {
    PushScoreRow(L, i + 1, kSpace, 0, 0, 0, VuvColor::MDGREY);
  }
  lua_setglobal(L, global);
  DoPeriodicLuaGC(L, false);
  lua_pushnumber(L, localRow);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetTeamStatsSortMode(lua_State* L) {
  const int mode = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  if (mode < 0 || mode >= kSortModes) {
    VEK_WARN("ScriptCB_SetTeamStatsSortMode: mode %d refused (modes are 0 to %d)", mode,
             kSortModes - 1);
    return 0;
  }
  // Choosing the current mode again flips its direction, and choosing another starts it in its
  // normal one. The lists are not rebuilt here; the new order shows at the next
  // ScriptCB_GetTeamstats.
  if (mode == gTeamStatsSortMode) {
    gTeamStatsSortInvert = !gTeamStatsSortInvert;
  } else {
    gTeamStatsSortMode = mode;
    gTeamStatsSortInvert = false;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_TeamStatsValidatePos(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 1) || !lua_isnumber(L, 2)) return 0;
  const double side = lua_tonumber(L, 1);
  if (!(side == 0.0 || side == 1.0)) return 0;
  // Side 0 or 1 is team 1 or 2; the cursor stops on the team's last row.
  const Team* team = TeamAt(int(side) + 1);
  const double limit = double(team ? team->GetCharacterCount() : 0);
  const double position = lua_tonumber(L, 2);
  // A position past the limit is brought back to it: with 16 characters, 20 becomes 16. A NaN
  // fails the comparison and gives the limit as well.
  lua_pushnumber(L, position < limit ? position : limit);
  return 1;
}

// Shows the player at a 1-based rank of team 1 or 2, as ranked by the last ScriptCB_GetTeamstats.
// Before that list has been built no record matches, and the rows come out with zeros and empty
// texts.
int Lua_Callbacks::ScriptCB_GetPersonalStats(lua_State* L) {
  if (lua_gettop(L) != 2 || !lua_isnumber(L, 1) || !lua_isnumber(L, 2)) return 0;
  const int team = ToInteger(lua_tonumber(L, 1));
  const int rank = ToInteger(lua_tonumber(L, 2));
  if (team < 1 || team > 2 || rank < 0 || rank > 999) {
    VEK_WARN("ScriptCB_GetPersonalStats: team %d, rank %d refused", team, rank);
    return 0;
  }
  DoPeriodicLuaGC(L, false);
  if (StatsMissing()) {
    SetFixRow(L, "stats_listbox_contents");
    return 0;
  }
  const PlayerStats* stats = nullptr;
  for (const Entry& e : TeamEntries(TeamAt(team))) {
    // Stored ranks are zero-based, so rank 3 looks for 2. Restricting the search to one team
    // matters because both teams have a player at each such rank.
    if (e.stats && size_t(e.stats->GetIndex()) < sRanks.size() &&
        sRanks[size_t(e.stats->GetIndex())] == rank - 1) {
      // The record is not owned by the temporary list, so the pointer stays usable after the loop
      // has destroyed the entries.
      stats = e.stats;
      break;
    }
  }
  uint16_t label[kRowUnits];
  uint16_t contents[kRowUnits];
  static const uint16_t kEmpty[1] = {0};
  lua_newtable(L);
  int row = 1;
  // Three blank rows come first, which puts the nine labelled rows at 4 to 12. From here on row is
  // always the next free number.
  for (; row <= 3; ++row) PushTextRow(L, row, kEmpty, kEmpty);
  // All labels share one buffer, so each must be pushed before the next is requested.
  auto label_ = [&](int i) { return Label(kPersonalLabels[i], label, kRowUnits); };
  PushNumberRow(L, row++, label_(0), stats ? stats->GetHeadShots(-1) : 0);
  DoPeriodicLuaGC(L, false);
  const EntityClass* soldier = stats ? stats->GetFavoriteSoldierClass(-1) : nullptr;
  Stats_AddLabelNameTime(L, row++, label_(1), soldier ? soldier->GetDisplayName() : nullptr,
                         stats ? stats->GetFavoriteSoldierTime(-1) : 0.0f);
  const WeaponClass* weapon = stats ? stats->GetFavoriteWeaponClass(-1) : nullptr;
  Stats_AddLabelNameTime(L, row++, label_(2), weapon ? weapon->displayName : nullptr,
                         stats ? stats->GetFavoriteWeaponTime(-1) : 0.0f);
  const EntityClass* vehicle = stats ? stats->GetFavoriteVehicleClass(-1) : nullptr;
  Stats_AddLabelNameTime(L, row++, label_(3), vehicle ? vehicle->GetDisplayName() : nullptr,
                         stats ? stats->GetFavoriteVehicleTime(-1) : 0.0f);
  DoPeriodicLuaGC(L, false);
  // The name is empty and not null on purpose: null would suppress the time, which is all this row
  // has to show.
  Stats_AddLabelNameTime(L, row++, label_(4), kEmpty,
                         stats ? stats->GetLongestLivingStreak(-1) : 0.0f);
  PushNumberRow(L, row++, label_(5), stats ? stats->GetNarrowEscapes(-1) : 0);
  PushNumberRow(L, row++, label_(6), stats ? stats->GetVehiclesDestroyed(-1) : 0);
  DoPeriodicLuaGC(L, false);
  // The record index has to be turned into a character first. If its owner is on no team any more,
  // the row keeps its label and has empty contents.
  NameAndCount(contents, kRowUnits, stats ? CharacterOfRecord(stats->GetNemesis(-1)) : nullptr,
               stats ? stats->GetNemesisVal(-1) : 0);
  PushTextRow(L, row++, label_(7), contents);
  NameAndCount(contents, kRowUnits, stats ? CharacterOfRecord(stats->GetBait(-1)) : nullptr,
               stats ? stats->GetBaitVal(-1) : 0);
  PushTextRow(L, row++, label_(8), contents);
  // The awards row writes the same global, so the screens show whichever of the two ran last.
  lua_setglobal(L, "stats_listbox_contents");
  DoPeriodicLuaGC(L, false);
  return 0;
}

// The argument is the viewing team. It selects the colours of the icons and tells which holders
// belong to that team; the awards themselves are the same for all viewers.
int Lua_Callbacks::ScriptCB_GetAwardStats(lua_State* L) {
  int team = 0;
  if (!ReadTeam(L, 1, "ScriptCB_GetAwardStats", team)) return 0;
  DoPeriodicLuaGC(L, false);
  uint16_t label[kRowUnits];
  uint16_t contents[kRowUnits];
  static const uint16_t kEmpty[1] = {0};
  lua_newtable(L);
  // Two blank rows lead the list, so award i goes to row i + 3 and the eight awards fill rows 3 to
  // 10.
  PushTextRow(L, 1, kEmpty, kEmpty);
  PushTextRow(L, 2, kEmpty, kEmpty);
  for (int i = 0; i < kAwardRows; ++i) {
    const auto award = PlayerStats::Award(i);
    const Character* holder = CharacterOfRecord(PlayerStats::GetAwardChr(award));
    const int value = PlayerStats::GetAwardVal(award);
    std::memset(contents, 0, sizeof contents);
    if (holder) {
      char text[96];
      // The value of this award is in seconds: 125 is shown as "(2:05)". The others show the plain
      // number, and a 0 is shown too as long as there is a holder.
      if (i == kTimeAward) {
        std::snprintf(text, sizeof text, "%s (%d:%02d)", holder->GetName(), value / 60,
                      value % 60);
      } else {
        std::snprintf(text, sizeof text, "%s (%d)", holder->GetName(), value);
      }
      VekUnicode::ustrncnv(contents, text, kRowUnits - 1);
    }
    PushTextRow(L, i + 3, Label(kAwardLabels[i], label, kRowUnits), contents);

    char path[64];
    // The icon elements count from 0 while the list rows start at 3, so the path takes i itself.
    std::snprintf(path, sizeof path, "ifs_awardstats.IconModels.%d.model", i);
    const Team* holderTeam = holder ? holder->GetTeam() : nullptr;
    if (holderTeam) {
      VuvColor colour = holderTeam->GetColor(team);
      colour.a = 0;
      SetModel(path, SideIcon(holderTeam), colour);
    } else if (Vuv3DModelElement* m = ModelElement(path)) {
      // Without a holder on a team the model is set to 0, the value SideIcon uses for no icon, so
      // an earlier holder's icon is not kept.
      m->SetModel(0);
    }
    const bool onTeam = holderTeam && holderTeam->GetIndex() == team;
    // One number carries both the award and the side: award 3 is sent as 103 when its holder is on
    // the viewing team and as 3 otherwise. The list table is still on the stack here, and the call
    // has to leave it on top for the next row.
    LuaHelper::CallGlobalProc(L, "ifs_awardstats_seticonstartside",
                              float(onTeam ? i + 100 : i));
  }
  lua_setglobal(L, "stats_listbox_contents");
  DoPeriodicLuaGC(L, false);
  return 0;
}

int Lua_Callbacks::ScriptCB_TeamStatsSetTitles(lua_State* L) {
  int viewing = 0;
  if (!ReadTeam(L, 1, "ScriptCB_TeamStatsSetTitles", viewing)) return 0;
  const Team* first = TeamManager::GetTeam(1);
  const Team* second = TeamManager::GetTeam(2);
  const uint32_t firstIcon = SideIcon(first), secondIcon = SideIcon(second);
  // Both icons are required before anything is written, so the screen is never half updated. The
  // test also proves both teams non-null for the GetColor calls below.
  if (!firstIcon || !secondIcon) return 0;
  SetTitle("ifs_teamstats.LeftList.Title", first);
  SetTitle("ifs_teamstats.RightList.Title", second);
  SetModel("ifs_teamstats.LeftModel", firstIcon, first->GetColor(viewing));
  SetModel("ifs_teamstats.RightModel", secondIcon, second->GetColor(viewing));
  return 0;
}

int Lua_Callbacks::ScriptCB_PersonalStatsSetTitles(lua_State* L) {
  int viewing = 0, team = 0;
  if (!ReadTeam(L, 1, "ScriptCB_PersonalStatsSetTitles", viewing) ||
      !ReadTeam(L, 2, "ScriptCB_PersonalStatsSetTitles", team)) {
    return 0;
  }
  // The two main teams must have icons even when another team is to be shown; otherwise the screen
  // is left as it is.
  if (!SideIcon(TeamManager::GetTeam(1)) || !SideIcon(TeamManager::GetTeam(2))) return 0;
  const Team* shown = TeamManager::GetTeam(team);
  if (!shown) return 0;
  SetModel("ifs_personalstats.IconModel", SideIcon(shown), shown->GetColor(viewing));
  return 0;
}

int Lua_Callbacks::ScriptCB_TeamStatsGetTeamColor(lua_State* L) {
  int team = 0, viewing = 0;
  // Both arguments are read before either result is used, so each bad one gets its own warning.
  // Three numbers are returned even then, all 0.
  const bool teamOk = ReadTeam(L, 1, "ScriptCB_TeamStatsGetTeamColor", team);
  const bool viewingOk = ReadTeam(L, 2, "ScriptCB_TeamStatsGetTeamColor", viewing);
  const Team* t = teamOk && viewingOk ? TeamManager::GetTeam(team) : nullptr;
  const VuvColor colour = t ? t->GetColor(viewing) : VuvColor{0, 0, 0, 0};
  lua_pushnumber(L, colour.r);
  lua_pushnumber(L, colour.g);
  lua_pushnumber(L, colour.b);
  return 3;
}

int Lua_Callbacks::ScriptCB_TeamStatsGetTeam1(lua_State* L) {
  const Team* team = TeamManager::GetTeam(1);
  // A missing team gives 0, which is also the code of the neutral side, so the script cannot tell
  // the two apart.
  lua_pushnumber(L, team ? team->GetSideCode() : 0);
  return 1;
}

// Without an argument this names team 0. An argument that is not a number returns nothing, whereas
// a number out of range or a team without a display name returns nil.
int Lua_Callbacks::ScriptCB_GetTeamName(lua_State* L) {
  int team = 0;
  if (lua_gettop(L) >= 1) {
    if (!lua_isnumber(L, 1)) return 0;
    team = ToInteger(lua_tonumber(L, 1));
    if (team < 0 || team >= kTeamCount) {
      VEK_WARN("ScriptCB_GetTeamName: team %d refused (teams are 0 to %d)", team, kTeamCount - 1);
      lua_pushnil(L);
      return 1;
    }
  }
  const Team* t = TeamManager::GetTeam(team);
  const uint16_t* name = t ? t->GetDisplayName() : nullptr;
  if (!name || !name[0]) {
    lua_pushnil(L);
    return 1;
  }
  LuaHelper::PushUnicode(L, name);
  return 1;
}

int Lua_Callbacks::ScriptCB_ClientGotStats(lua_State* L) {
  LuaHelper::PushBool(L, !StatsMissing());
  return 1;
}

void Lua_Callbacks::ResetStatsRows() {
  // With the ranks gone, ScriptCB_GetPersonalStats finds nobody until a team list is built again.
  // The sort settings also return to mode 0, not inverted.
  sRanks.clear();
  gTeamStatsSortMode = 0;
  gTeamStatsSortInvert = false;
}
