-- The demo mission's interface: the spawn screen's two screens (choosing a class and a post,
-- then waiting for the spawn), the pause menu and the end-of-match statistics screen. The
-- program finds the spawn screens' elements by name and handles their clicks itself; the pause
-- menu's and the statistics screen's buttons are chosen here (the pointer over a button selects
-- it, a click or Return chooses it).

local kButtonWidth, kButtonHeight = 200, 32
local kSelected, kUnselected = 1.0, 0.5  -- a button's alpha

-- A text element at (x, y) of its group: its box's top left corner there.
local function AddText(path, key, font, x, y, width, height, justify)
  ScriptCB_AddIFText(path)
  ScriptCB_IFText_SetFont(font)
  ScriptCB_IFText_SetJustify(justify or "hcenter", "vcenter")
  ScriptCB_IFText_SetTextBox(width, height)
  ScriptCB_IFObj_SetPos(x, y)
  if key then ScriptCB_IFText_SetString(key) end
  local handle = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  return handle
end

-- A screen's line of the keys that act on it, centred at the screen height y (0 to 1).
local function AddKeyLine(screen, key, y)
  ScriptCB_AddIFContainer(screen .. ".footer")
  ScriptCB_IFObj_SetScreenPosition(0.5, y)
  ScriptCB_EndIFObj()
  AddText(screen .. ".footer.keys", key, "gamefont_small", -300, -12, 600, 24)
end

-- A bitmap centred on (x, y) of its group.
local function AddImage(path, texture, x, y, width, height)
  ScriptCB_AddIFImage(path)
  ScriptCB_IFImage_SetTexture(texture)
  ScriptCB_IFImage_SetRect(x - width / 2, y - height / 2, x + width / 2, y + height / 2)
  local handle = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  return handle
end

-- A group of a group, at (x, y) of its parent.
local function AddGroup(path, x, y)
  ScriptCB_AddIFContainer(path)
  ScriptCB_IFObj_SetPos(x, y)
  local handle = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  return handle
end

-- A screen's button: a group at a screen position holding a bitmap with a hot spot and its label.
local function AddButton(path, key, y)
  ScriptCB_AddIFContainer(path)
  ScriptCB_IFObj_SetScreenPosition(0.5, y)
  ScriptCB_EndIFObj()
  local back = AddImage(path .. ".back", "ig_button", 0, 0, kButtonWidth, kButtonHeight)
  ScriptCB_IFObj_CreateHotSpot(back, 0)
  AddText(path .. ".label", key, "gamefont_medium", -kButtonWidth / 2, -kButtonHeight / 2,
          kButtonWidth, kButtonHeight)
  return back
end

-- A list of buttons the pointer and the keys choose from: selected is lit, the others dimmed.
local function ButtonList(backs, actions)
  local list = {backs = backs, actions = actions, selected = 1}
  function list:Select(index)
    self.selected = index
    for i, back in ipairs(self.backs) do
      ScriptCB_IFObj_SetAlpha(back, i == index and kSelected or kUnselected)
    end
  end
  function list:Hover(x, y)
    for i, back in ipairs(self.backs) do
      if ScriptCB_IFObj_MouseOver(back, x, y) and self.selected ~= i then self:Select(i) end
    end
  end
  function list:Choose()
    self.actions[self.selected]()
  end
  return list
end

-- ---- the spawn screen: side, class and post ----
--
-- Laid out round the middle of the screen, which the program keeps for the class's preview and
-- the countdown: the two sides' icons and emblems top left, the class slots down the left side
-- (each slot's window carries the hot spot the program makes for it), the post and the
-- objectives on the right, "Ok" bottom right.

ScriptCB_AddIFScreen("ifs_pc_SpawnSelect")
ScriptCB_AddIFContainer("ifs_pc_SpawnSelect.Info")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
local sideIcons = {}
for i = 0, 1 do
  local icon = "ifs_pc_SpawnSelect.Info.SideIcon" .. i
  AddGroup(icon, -330 + 120 * i, -235)
  sideIcons[i] = AddImage(icon .. ".ChunkC", "ig_button", 0, 0, 32, 32)
  ScriptCB_AddIFModel("ifs_pc_SpawnSelect.Info.SideModel" .. i)
  ScriptCB_IFObj_SetPos(-330 + 120 * i, -235)
  ScriptCB_IFModel_SetScale(0.12)
  ScriptCB_IFModel_SetOmegaY(1)
  ScriptCB_EndIFObj()
end
for i = 0, 4 do
  local slot = "ifs_pc_SpawnSelect.Info.SlotWindow" .. i
  AddGroup(slot, -220, -150 + 112 * i)
  AddText(slot .. ".titleBarElement", nil, "gamefont_medium", -140, -68, 280, 24, "left")
  local info = AddText(slot .. ".InfoText", nil, "gamefont_small", -140, -42, 280, 72, "left")
  ScriptCB_IFText_SetJustify(info, "left", "top")
end
AddGroup("ifs_pc_SpawnSelect.Info.PopupWindow", 220, -230)
AddText("ifs_pc_SpawnSelect.Info.PopupWindow.titleBarElement", nil, "gamefont_medium", -140, -12,
        280, 24, "left")
AddText("ifs_pc_SpawnSelect.Info.PopupWindow.Text", nil, "gamefont_small", -140, 12, 280, 40, "left")
AddGroup("ifs_pc_SpawnSelect.Info.ObjectiveWindow", 220, -150)
AddText("ifs_pc_SpawnSelect.Info.ObjectiveWindow.titleBarElement", nil, "gamefont_medium", -140,
        -12, 280, 24, "left")
local objectives = AddText("ifs_pc_SpawnSelect.Info.ObjectiveWindow.Text", nil, "gamefont_small",
                           -140, 12, 280, 80, "left")
ScriptCB_IFText_SetJustify(objectives, "left", "top")
-- The keys that act here, along the bottom.
AddText("ifs_pc_SpawnSelect.Info.keys", "game.spawn.keys", "gamefont_small", -330, 268, 560, 24, "left")
AddGroup("ifs_pc_SpawnSelect.Info.Ok", 300, 235)
AddImage("ifs_pc_SpawnSelect.Info.Ok.ChunkC", "ig_button", 0, 0, 80, 28)
AddText("ifs_pc_SpawnSelect.Info.Ok.label", "game.spawn.ok", "gamefont_medium", -40, -14, 80, 28)
ScriptCB_EndIFScreen("ifs_pc_SpawnSelect")

ifs_pc_SpawnSelect = {}

-- The pointer shows while the player chooses.
function ifs_pc_SpawnSelect:Enter()
  ScriptCB_EnableCursor(1)
end

function ifs_pc_SpawnSelect:Exit()
  ScriptCB_EnableCursor(0)
end

-- The side the player is on now (0 or 1): its icon lit, the other's dimmed.
function ifs_pc_spawnselect_animateicons(side)
  for i = 0, 1 do
    ScriptCB_IFObj_SetAlpha(sideIcons[i], i == side and kSelected or kUnselected)
  end
end

-- ---- the spawn screen: waiting for the spawn ----
--
-- The program writes the countdown in the middle of the screen; the back label (or the back
-- key) returns to the choice.

ScriptCB_AddIFScreen("ifs_readyselect1")
ScriptCB_AddIFContainer("ifs_readyselect1.Helptext_Back")
ScriptCB_IFObj_SetScreenPosition(0.15, 0.9)
ScriptCB_EndIFObj()
AddGroup("ifs_readyselect1.Helptext_Back.btn", 0, 0)
local backLabel = AddText("ifs_readyselect1.Helptext_Back.btn.label", "game.spawn.back",
                          "gamefont_medium", -50, -14, 100, 28)
ScriptCB_IFObj_CreateHotSpot(backLabel, 100, 28)
AddKeyLine("ifs_readyselect1", "game.spawn.ready.keys", 0.95)
ScriptCB_EndIFScreen("ifs_readyselect1")

ifs_readyselect1 = {}

function ifs_readyselect1:Enter()
  ScriptCB_EnableCursor(1)
end

function ifs_readyselect1:Exit()
  ScriptCB_EnableCursor(0)
end

-- ---- the pause menu ----

ScriptCB_AddIFScreen("ifs_pausemenu")
ScriptCB_AddIFContainer("ifs_pausemenu.header")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.3)
ScriptCB_EndIFObj()
AddText("ifs_pausemenu.header.title", "game.pause.title", "gamefont_large", -200, -20, 400, 40)
local pauseButtons = ButtonList({
  AddButton("ifs_pausemenu.resume", "game.pause.resume", 0.45),
  AddButton("ifs_pausemenu.freecam", "game.pause.freecam", 0.55),
  AddButton("ifs_pausemenu.quit", "game.pause.quit", 0.65),
}, {
  function() ScriptCB_Unpause(0) end,
  function() ScriptCB_Freecamera() end,
  function() ScriptCB_QuitToShell() end,
})
-- The keys that act here.
AddKeyLine("ifs_pausemenu", "game.pause.keys", 0.75)
ScriptCB_EndIFScreen("ifs_pausemenu")

ifs_pausemenu = {}

function ifs_pausemenu:Enter()
  pauseButtons:Select(1)
  ScriptCB_EnableCursor(1)
end

function ifs_pausemenu:Exit()
  ScriptCB_EnableCursor(0)
end

function ifs_pausemenu:HandleMouse(x, y)
  pauseButtons:Hover(x, y)
end

function ifs_pausemenu:Input_GeneralUp()
  pauseButtons:Select(math.max(1, pauseButtons.selected - 1))
end

function ifs_pausemenu:Input_GeneralDown()
  pauseButtons:Select(math.min(3, pauseButtons.selected + 1))
end

function ifs_pausemenu:Input_Accept()
  pauseButtons:Choose()
end

-- The key that opened the menu closes it again.
function ifs_pausemenu:Input_Start()
  ScriptCB_Unpause(0)
end

-- ---- the free camera ----
--
-- While the view flies free (the pause menu's "Free camera") this screen names its keys; the
-- program takes them itself: Backspace stops or runs the match, Esc goes back to the game.

ScriptCB_AddIFScreen("ifs_freecamera")
AddKeyLine("ifs_freecamera", "game.freecam.keys", 0.92)
ScriptCB_EndIFScreen("ifs_freecamera")

ifs_freecamera = {}

-- ---- the statistics screen ----
--
-- When the match is over the program pushes "ifs_teamstats": it lists both sides' characters
-- with their kills, deaths and post points and shows each side's name and reinforcements, a
-- page of soldiers at a time (Page Up and Page Down, or the wheel, turn the pages), the most
-- kills first. "Done" leaves it; left alone, an idle countdown (shown under the keys, and
-- started over at every turn of a page) chooses "Done", so that a window nobody watches still
-- goes on.

local kShowSeconds = 8
local kStatRows = 8  -- soldiers listed per side on a page

ScriptCB_AddIFScreen("ifs_teamstats")
-- The lists and the lines under them stand on a dark panel: the posts' light beams and the sky
-- would otherwise run through their small text. The plain view stays round it. Positions in a
-- group count in pixels, so the lists and the lines are placed from the panel's own centre:
-- placed at fractions of the screen they would leave its edges at any other size than one.
local kPanelX, kPanelY = 0.5, 0.45
ScriptCB_AddIFContainer("ifs_teamstats.backdrop")
ScriptCB_IFObj_SetScreenPosition(kPanelX, kPanelY)
ScriptCB_EndIFObj()
AddImage("ifs_teamstats.backdrop.dim", "ig_dim", 0, 0, 740, 400)
local statRows = {}
for _, list in ipairs({ "LeftList", "RightList" }) do
  local x, y = list == "LeftList" and -184 or 184, -180  -- the list's title from the panel's centre
  ScriptCB_AddIFContainer("ifs_teamstats." .. list)
  ScriptCB_IFObj_SetScreenPosition(kPanelX, kPanelY)
  ScriptCB_EndIFObj()
  ScriptCB_AddIFText("ifs_teamstats." .. list .. ".Title")
  ScriptCB_IFText_SetFont("gamefont_medium")
  ScriptCB_IFText_SetTextBox(300, 30)
  ScriptCB_IFObj_SetPos(x, y)
  ScriptCB_EndIFObj()
  -- One row per soldier under the title: name, kills, deaths and post points.
  statRows[list] = {}
  for i = 1, kStatRows do
    statRows[list][i] = AddText("ifs_teamstats." .. list .. ".Row" .. i, nil, "gamefont_tiny",
                                x - 150, y + 30 + 18 * i, 300, 18, "left")
  end
end
ScriptCB_AddIFModel("ifs_teamstats.LeftModel")
ScriptCB_IFObj_SetScreenPosition(0.1, 0.1)
ScriptCB_EndIFObj()
ScriptCB_AddIFModel("ifs_teamstats.RightModel")
ScriptCB_IFObj_SetScreenPosition(0.9, 0.1)
ScriptCB_EndIFObj()
ScriptCB_AddIFContainer("ifs_teamstats.footer")
ScriptCB_IFObj_SetScreenPosition(kPanelX, kPanelY)
ScriptCB_EndIFObj()
local statsPage = AddText("ifs_teamstats.footer.page", nil, "gamefont_small", -300, 132, 600, 24)
AddText("ifs_teamstats.footer.keys", "game.stats.keys", "gamefont_small", -300, 156, 600, 24)
local statsCountdown = AddText("ifs_teamstats.footer.countdown", nil, "gamefont_small", -300, 180,
                               600, 24)
local statsDone = AddButton("ifs_teamstats.done", "game.stats.done", 0.85)
ScriptCB_EndIFScreen("ifs_teamstats")

ifs_teamstats = {page = 1}

-- A count with its word: "1 kill", "2 kills".
local function Count(value, one, many)
  return ScriptCB_usprintf(value == "1" and one or many, ScriptCB_tounicode(value))
end

-- The soldiers a list holds (the shorter side's list is padded with blank rows).
local function Listed(rows)
  local blank, count = ScriptCB_tounicode(" "), 0
  for _, row in ipairs(rows or {}) do
    if row.labelustr ~= blank then count = count + 1 end
  end
  return count
end

-- Fills both lists' rows of the current page and the line that says which they are.
function ifs_teamstats:ShowPage()
  local blank = ScriptCB_tounicode(" ")
  local first = (self.page - 1) * kStatRows
  for list, rows in pairs({ LeftList = self.left, RightList = self.right }) do
    for i = 1, kStatRows do
      local row, text = rows and rows[first + i], ScriptCB_tounicode("")
      if row and row.labelustr ~= blank then
        text = ScriptCB_usprintf("game.stats.row", row.labelustr,
                                 Count(row.val1str, "game.stats.kill", "game.stats.kills"),
                                 Count(row.val2str, "game.stats.death", "game.stats.deaths"),
                                 Count(row.val3str, "game.stats.point", "game.stats.points"))
      end
      ScriptCB_IFText_SetUString(statRows[list][i], text)
    end
  end
  local count = math.max(Listed(self.left), Listed(self.right))
  ScriptCB_IFText_SetUString(statsPage, ScriptCB_usprintf("game.stats.page",
      ScriptCB_tounicode(format("%d", math.min(count, first + 1))),
      ScriptCB_tounicode(format("%d", math.min(count, first + kStatRows))),
      ScriptCB_tounicode(format("%d", count))))
end

-- Fills both lists, the titles and the awards of the first side's view.
function ifs_teamstats:Fill()
  self.playerRow = ScriptCB_GetTeamstats(0)
  local otherRow = ScriptCB_GetTeamstats(1)
  if self.playerRow < 0 then self.playerRow = otherRow end
  ScriptCB_TeamStatsSetTitles(1)
  ScriptCB_GetAwardStats(1)
  ifs_teamstats.awards = stats_listbox_contents
  self.left, self.right = teamstats_listbox_contentsL, teamstats_listbox_contentsR
  self.page = 1
  self:ShowPage()
  print(format("stats: %d rows for the first side, %d for the second", getn(self.left),
               getn(self.right)))
end

-- The idle countdown's line, rewritten when its whole seconds change.
function ifs_teamstats:ShowCountdown()
  local seconds = self.remaining and math.max(0, math.ceil(self.remaining)) or 0
  if seconds == self.shownSeconds then return end
  self.shownSeconds = seconds
  ScriptCB_IFText_SetUString(statsCountdown, ScriptCB_usprintf("game.stats.countdown",
                             ScriptCB_tounicode(format("%d", seconds))))
end

-- The lists keep the rules' own order, the most kills first (asking again for the mode they
-- have would turn them round).
function ifs_teamstats:Enter()
  self.remaining = kShowSeconds
  self.shownSeconds = nil
  ScriptCB_EnableCursor(1)
  self:Fill()
  self:ShowCountdown()
end

-- Another page: the player is watching, so the idle countdown starts over.
function ifs_teamstats:Turn(step)
  if not self.remaining then return end
  local count = math.max(Listed(self.left), Listed(self.right))
  local pages = math.max(1, math.ceil(count / kStatRows))
  self.page = math.max(1, math.min(pages, self.page + step))
  self.remaining = kShowSeconds
  self:ShowPage()
  self:ShowCountdown()
end

function ifs_teamstats:Input_LTrigger() self:Turn(-1) end
function ifs_teamstats:Input_RTrigger() self:Turn(1) end
function ifs_teamstats:Input_GeneralUp() self:Turn(-1) end
function ifs_teamstats:Input_GeneralDown() self:Turn(1) end

function ifs_teamstats:Update(dt)
  if not self.remaining then return end
  self.remaining = self.remaining - dt
  if self.remaining <= 0 then
    self.remaining = nil
    ScriptCB_QuitFromStats()
    return
  end
  self:ShowCountdown()
end

function ifs_teamstats:Exit()
  ScriptCB_EnableCursor(0)
end

-- "Done" is the screen's one button: Return, or a click on it.
function ifs_teamstats:Input_Accept()
  if not self.remaining then return end
  if self.mouseX and not ScriptCB_IFObj_MouseOver(statsDone, self.mouseX, self.mouseY) then return end
  self.remaining = nil
  ScriptCB_QuitFromStats()
end

function ifs_teamstats:HandleMouse(x, y)
  self.mouseX, self.mouseY = x, y
end

-- The award screen's icons start on the left for the viewing side's awards.
function ifs_awardstats_seticonstartside(which)
  ifs_teamstats.iconSides = ifs_teamstats.iconSides or {}
  tinsert(ifs_teamstats.iconSides, which)
end

-- The error box the screen manager opens by name when the network game ends by an error (the
-- host gone or quit, the player voted out): its text, and Return to close it, which leaves for
-- the shell (it closes by itself after a few seconds too; the shell shows the error again).
ScriptCB_AddIFContainer("Popup_Error")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
AddText("Popup_Error.title", nil, "gamefont_medium", -200, -20, 400, 40)

Popup_Error = {}

function Popup_Error:Input_Accept()
  ScriptCB_CloseErrorBox(1)
end
