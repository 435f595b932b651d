-- The demo mission's interface: the end-of-match statistics screen. When the match is over the
-- program pushes "ifs_teamstats"; it lists both sides' characters with their kills, deaths and
-- post points, shows each side's name and reinforcements, and leaves by itself after a while
-- (or when the player accepts).

local kShowSeconds = 8

ScriptCB_AddIFScreen("ifs_teamstats")
for _, list in ipairs({ "LeftList", "RightList" }) do
  ScriptCB_AddIFContainer("ifs_teamstats." .. list)
  ScriptCB_IFObj_SetScreenPosition(list == "LeftList" and 0.27 or 0.73, 0.15)
  ScriptCB_EndIFObj()
  ScriptCB_AddIFText("ifs_teamstats." .. list .. ".Title")
  ScriptCB_IFText_SetFont("gamefont_medium")
  ScriptCB_IFText_SetTextBox(300, 30)
  ScriptCB_EndIFObj()
end
ScriptCB_AddIFModel("ifs_teamstats.LeftModel")
ScriptCB_IFObj_SetScreenPosition(0.1, 0.1)
ScriptCB_EndIFObj()
ScriptCB_AddIFModel("ifs_teamstats.RightModel")
ScriptCB_IFObj_SetScreenPosition(0.9, 0.1)
ScriptCB_EndIFObj()
ScriptCB_EndIFScreen("ifs_teamstats")

ifs_teamstats = {}

-- Fills both lists, the titles and the awards of the first side's view.
function ifs_teamstats:Fill()
  self.playerRow = ScriptCB_GetTeamstats(0)
  local otherRow = ScriptCB_GetTeamstats(1)
  if self.playerRow < 0 then self.playerRow = otherRow end
  ScriptCB_TeamStatsSetTitles(1)
  ScriptCB_GetAwardStats(1)
  ifs_teamstats.awards = stats_listbox_contents
  local left, right = teamstats_listbox_contentsL, teamstats_listbox_contentsR
  print(format("stats: %d rows for the first side, %d for the second", getn(left), getn(right)))
end

function ifs_teamstats:Enter()
  self.remaining = kShowSeconds
  ScriptCB_SetTeamStatsSortMode(0)
  self:Fill()
end

function ifs_teamstats:Update(dt)
  if not self.remaining then return end
  self.remaining = self.remaining - dt
  if self.remaining <= 0 then
    self.remaining = nil
    ScriptCB_QuitFromStats()
  end
end

function ifs_teamstats:Input_Accept()
  self.remaining = nil
  ScriptCB_QuitFromStats()
end

-- The award screen's icons start on the left for the viewing side's awards.
function ifs_awardstats_seticonstartside(which)
  ifs_teamstats.iconSides = ifs_teamstats.iconSides or {}
  tinsert(ifs_teamstats.iconSides, which)
end
