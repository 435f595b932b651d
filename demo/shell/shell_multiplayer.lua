-- The demo's network screens on the local network: the multiplayer main screen (join or host),
-- the host's game options, the session list and the lobby. A player reaches them with the
-- start key on the start screen; an automatic session ("/autonet") is walked through them by
-- the program's screen driver, which presses the same keys. Every screen's update gives the
-- network layer its shell frame (ScriptCB_UpdateScreen).

local kLineHeight = 28

-- A screen of text lines: a title and a list the player moves through with up and down, and at
-- the bottom a line naming the keys that act there.
local function AddListScreen(name, titleKey, lineCount, keysKey)
  ScriptCB_AddIFScreen(name)
  ScriptCB_AddIFContainer(name .. ".body")
  ScriptCB_IFObj_SetScreenPosition(0.5, 0.25)
  ScriptCB_EndIFObj()
  local lines = {}
  for i = 0, lineCount do
    ScriptCB_AddIFText(name .. ".body.line" .. i)
    ScriptCB_IFText_SetFont(i == 0 and "gamefont_large" or "gamefont_medium")
    ScriptCB_IFText_SetJustify("hcenter", "vcenter")
    ScriptCB_IFText_SetTextBox(400, kLineHeight)
    ScriptCB_IFObj_SetPos(-200, i * kLineHeight)
    if i == 0 then ScriptCB_IFText_SetString(titleKey) end
    lines[i] = ScriptCB_IFObj_GetCPointer()
    ScriptCB_EndIFObj()
  end
  ScriptCB_AddIFContainer(name .. ".footer")
  ScriptCB_IFObj_SetScreenPosition(0.5, 0.97)
  ScriptCB_EndIFObj()
  ScriptCB_AddIFText(name .. ".footer.keys")
  ScriptCB_IFText_SetFont("gamefont_tiny")
  ScriptCB_IFText_SetJustify("hcenter", "vcenter")
  ScriptCB_IFText_SetTextBox(600, 20)
  ScriptCB_IFObj_SetPos(-300, -10)
  ScriptCB_IFText_SetString(keysKey)
  ScriptCB_EndIFObj()
  ScriptCB_EndIFScreen(name)
  return lines
end

-- Line i shows a localized text or a Unicode one; the selected line is drawn solid.
local function SetLine(lines, i, key, text)
  if key then
    ScriptCB_IFText_SetUString(lines[i], ScriptCB_getlocalizestr(key))
  else
    ScriptCB_IFText_SetUString(lines[i], text or ScriptCB_tounicode(""))
  end
end

local function ShowSelection(lines, count, selected)
  for i = 1, count do
    ScriptCB_IFObj_SetAlpha(lines[i], i == selected and 1.0 or 0.5)
  end
end

-- The error box the screen manager opens by name ("Popup_Error" with its ".title" text): its
-- text on a panel, as the shell's popups are drawn, so that it reads over the screen's buttons.
ScriptCB_AddIFContainer("Popup_Error")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
ScriptCB_AddIFImage("Popup_Error.back")
ScriptCB_IFImage_SetTexture("shell_box")
ScriptCB_IFImage_SetRect(-210, -24, 210, 24)
ScriptCB_EndIFObj()
ScriptCB_AddIFText("Popup_Error.title")
ScriptCB_IFText_SetFont("gamefont_medium")
ScriptCB_IFText_SetJustify("hcenter", "vcenter")
ScriptCB_IFText_SetTextBox(400, 40)
ScriptCB_IFObj_SetPos(-200, -20)
ScriptCB_EndIFObj()

-- While the box is up the screen manager updates the box alone. The screen it stands over (the
-- last whose update ran: each update names itself in "under") goes on under it: the start
-- screen's countdown runs out and ends the demo, the network screens keep the network going.
Popup_Error = {}

function Popup_Error:Update(dt)
  if self.under then self.under:Update(dt) end
end

function Popup_Error:Input_Accept()
  ScriptCB_CloseErrorBox(1)
end

local function ShowError(key)
  local text = ScriptCB_getlocalizestr(key)
  print("shell: network error: " .. ScriptCB_ununicode(text))
  ScriptCB_OpenErrorBox(1, text)
end

-- ---- the multiplayer main screen: join (first) or host (second) a session ----

local mainLines = AddListScreen("ifs_mp_main", "shell.mp.title", 2, "shell.mp.keys.main")

ifs_mp_main = {selected = 1}

function ifs_mp_main:Enter()
  ScriptCB_OpenNetShell(1)
  ScriptCB_SetConnectType("lan")
  SetLine(mainLines, 1, "shell.mp.join")
  SetLine(mainLines, 2, "shell.mp.host")
  ShowSelection(mainLines, 2, self.selected)
end

function ifs_mp_main:Update(dt)
  Popup_Error.under = self
  ScriptCB_UpdateScreen()
end

function ifs_mp_main:Input_GeneralUp()
  self.selected = 1
  ShowSelection(mainLines, 2, self.selected)
end

function ifs_mp_main:Input_GeneralDown()
  self.selected = 2
  ShowSelection(mainLines, 2, self.selected)
end

-- The name this machine's player goes by in the lobbies: the demo has no login screen, so a
-- host is "Host" and a joining player "Player".
function ifs_mp_main:Input_Accept()
  ScriptCB_SetNetLoginName(ScriptCB_tounicode(self.selected == 2 and "Host" or "Player"))
  if self.selected == 2 then
    ScriptCB_SetAmHost(1)
    ScriptCB_PushScreen("ifs_mp_gameopts")
  else
    ScriptCB_SetAmHost(nil)
    ScriptCB_PushScreen("ifs_mp_sessionlist")
  end
end

function ifs_mp_main:Input_Back()
  ScriptCB_CloseNetShell(1)
  ScriptCB_PopScreen()
end

-- ---- the host's game options: the session's name, then the lobby ----

local optsLines = AddListScreen("ifs_mp_gameopts", "shell.mp.gameopts", 1, "shell.mp.keys.gameopts")

ifs_mp_gameopts = {}

function ifs_mp_gameopts:Enter()
  -- An automatic session plays the command line's missions in a rotation that starts again
  -- after its last mission (the screen driver rebuilds it on this screen and keeps the loop).
  if ScriptCB_IsAutoNet() then ScriptCB_SetupAutoNetMissions() end
  local name = ScriptCB_GetAutoNetGameName()
  if not name or name == "" then name = "demo" end
  self.name = name
  ScriptCB_SetGameName(name)
  SetLine(optsLines, 1, nil, ScriptCB_usprintf("shell.mp.gamename", ScriptCB_tounicode(name)))
end

function ifs_mp_gameopts:Update(dt)
  Popup_Error.under = self
  ScriptCB_UpdateScreen()
end

function ifs_mp_gameopts:Input_Accept()
  print("shell: hosting the session \"" .. self.name .. "\"")
  ScriptCB_BeginLobby()
  ScriptCB_PushScreen("ifs_mp_lobby")
end

function ifs_mp_gameopts:Input_Back()
  ScriptCB_PopScreen()
end

-- ---- the session list: the sessions the local network answers with ----

-- The list's lines, then the selected session's rules (the rows the network layer fills from
-- the host's query answer) and the players the browser knows of it below them.
local kListLines = 6
local kRuleLines = 4
local kPlayerLines = 4
local listLines = AddListScreen("ifs_mp_sessionlist", "shell.mp.sessions",
                                kListLines + kRuleLines + kPlayerLines, "shell.mp.keys.sessions")

mpsessionlist_listbox_contents = {}
mpsessionlist_listbox_layout = {SelectedIdx = 1, CursorIdx = 1, FirstShownIdx = 1}
mpsessionlist_serverinfo_contents = {}
mpsessionlist_playerlist_contents = {}

ifs_mp_sessionlist = {}

-- The sort modes Left and Right step through: players, name, server type, ping, map, era.
local kSortModes = 6

local function ShowSessions()
  local contents = mpsessionlist_listbox_contents
  for i = 1, kListLines do
    local entry = contents[i]
    if i == 1 and not entry then
      -- No answer yet: the first line says that the list is being looked for.
      SetLine(listLines, i, "shell.mp.searching")
    elseif entry then
      SetLine(listLines, i, nil, ScriptCB_usprintf("shell.mp.session", ScriptCB_tounicode(entry.namestr),
                                                   ScriptCB_tounicode(tostring(entry.numplayers)),
                                                   ScriptCB_tounicode(tostring(entry.pingint))))
    else
      SetLine(listLines, i)
    end
  end
  ShowSelection(listLines, kListLines, mpsessionlist_listbox_layout.SelectedIdx)
end

-- The network layer's calls when it rebuilds the list and when it has read the selected
-- session's rules and players.
function ifs_mp_sessionlist:ClearListbox()
  for i = 1, kListLines do SetLine(listLines, i) end
  SetLine(listLines, 1, "shell.mp.searching")
end

function ifs_mp_sessionlist:RepaintListbox()
  ShowSessions()
  -- The selected session may have another row now: its rules are read again.
  self.rulesWanted = true
end

function ifs_mp_sessionlist:RepaintExtraInfo()
  local rules = mpsessionlist_serverinfo_contents
  local texts = {}
  for i = 1, #rules do texts[i] = ScriptCB_ununicode(rules[i].text) end
  for i = 1, kRuleLines do
    SetLine(listLines, kListLines + i, nil, rules[i + 1] and rules[i + 1].text)
  end
  local said = table.concat(texts, "; ")
  if #texts > 0 and said ~= self.rulesSaid then
    print("shell: the session's rules: " .. said)
  end
  self.rulesSaid = said
  -- The players: a local network's hosts name none in their answers, so the lines stay empty
  -- there.
  local players = mpsessionlist_playerlist_contents
  local names = {}
  for i = 1, #players do
    names[i] = ScriptCB_ununicode(players[i].text) .. " (" .. players[i].kills .. "/" .. players[i].deaths .. ")"
  end
  for i = 1, kPlayerLines do
    SetLine(listLines, kListLines + kRuleLines + i, nil, names[i] and ScriptCB_tounicode(names[i]))
  end
  local listed = table.concat(names, ", ")
  if #names > 0 and listed ~= self.playersSaid then
    print("shell: the session's players: " .. listed)
  end
  self.playersSaid = listed
end

function ifs_mp_sessionlist:Enter()
  self.joining = false
  self.rulesSaid = nil
  self.playersSaid = nil
  mpsessionlist_listbox_layout.SelectedIdx = 1
  mpsessionlist_listbox_layout.CursorIdx = 1
  mpsessionlist_listbox_layout.FirstShownIdx = 1
  ScriptCB_BeginSessionList()
  -- The list comes sorted by name (Left and Right choose another order).
  if ScriptCB_GetSessionSortMode() ~= 2 then ScriptCB_SetSessionSortMode(2) end
  -- Every session of the local network: no name, player count or ping limit, every map, era
  -- and kind of server.
  ScriptCB_ApplyFilters("", "", "ifs.gsprofile.all", "ifs.gsprofile.all", "0", "ifs.gsprofile.all")
  ScriptCB_GetSessionList()
  ShowSessions()
end

-- A network error rising while the screen is up is shown once (the start screen shows the one
-- that ended a network game).
function ShowLatestError()
  local level, text = ScriptCB_GetLatestError()
  if level and level > 0 then
    print("shell: network error: " .. ScriptCB_ununicode(text))
    ScriptCB_OpenErrorBox(1, text)
  end
end

function ifs_mp_sessionlist:Update(dt)
  Popup_Error.under = self
  ScriptCB_UpdateScreen()
  ShowLatestError()
  if self.joining then
    ScriptCB_UpdateJoin()
    local done = ScriptCB_IsJoinDone()
    if done == 1 then
      self.joining = false
      print("shell: joined the session \"" .. self.joinName .. "\"")
      ScriptCB_PushScreen("ifs_mp_lobby")
    elseif done < 0 then
      self.joining = false
      -- The host's reason (a wrong password, a full session, another version) when it gave one.
      local level, text = ScriptCB_GetLatestError()
      ScriptCB_CancelJoin()
      if level and level > 0 then
        print("shell: network error: " .. ScriptCB_ununicode(text))
        ScriptCB_OpenErrorBox(1, text)
      else
        ShowError("shell.mp.joinfailed")
      end
    end
    return
  end
  -- The step hands the selected row to the browser and rebuilds the list when it changed.
  ScriptCB_UpdateSessionList()
  local count = #mpsessionlist_listbox_contents
  local layout = mpsessionlist_listbox_layout
  if layout.SelectedIdx > math.max(count, 1) then
    layout.SelectedIdx = math.max(count, 1)
    ShowSessions()
  end
  if self.rulesWanted and count > 0 then
    self.rulesWanted = false
    ScriptCB_GetExtraSessionInfo()
  end
end

local function MoveSelection(step)
  local layout = mpsessionlist_listbox_layout
  local selected = layout.SelectedIdx + step
  if selected < 1 or selected > #mpsessionlist_listbox_contents then return end
  layout.SelectedIdx = selected
  layout.CursorIdx = selected
  ShowSessions()
  ifs_mp_sessionlist.rulesWanted = true
end

function ifs_mp_sessionlist:Input_GeneralUp()
  MoveSelection(-1)
end

function ifs_mp_sessionlist:Input_GeneralDown()
  MoveSelection(1)
end

-- Left and Right sort the list by the previous or next mode; the current mode again reverses
-- the order. The resort selects the top row.
local function StepSortMode(step)
  local mode = ScriptCB_GetSessionSortMode() + step
  if mode < 1 then mode = kSortModes elseif mode > kSortModes then mode = 1 end
  ScriptCB_SetSessionSortMode(mode)
  ShowSessions()
  ifs_mp_sessionlist.rulesWanted = true
end

function ifs_mp_sessionlist:Input_GeneralLeft()
  StepSortMode(-1)
end

function ifs_mp_sessionlist:Input_GeneralRight()
  StepSortMode(1)
end

-- Joins the selected row's session: the join row reaches the browser's entry through the
-- row's session index.
function ifs_mp_sessionlist:Input_Accept()
  if self.joining then return end
  local entry = mpsessionlist_listbox_contents[mpsessionlist_listbox_layout.SelectedIdx]
  if not entry then return end
  print("shell: joining the session \"" .. entry.namestr .. "\" (row " .. mpsessionlist_listbox_layout.SelectedIdx .. ")")
  self.joinName = entry.namestr
  ScriptCB_BeginJoin()
  self.joining = true
end

function ifs_mp_sessionlist:Input_Back()
  self.joining = false
  ScriptCB_CancelSessionList()
  ScriptCB_PopScreen()
end

-- ---- the lobby: the players; the host launches, a client follows the host's launch ----

local kLobbyRows = 4
local lobbyLines = AddListScreen("ifs_mp_lobby", "shell.mp.lobby", 1 + kLobbyRows, "shell.mp.keys.lobby")

ifs_mp_lobby = {}

-- The network layer rebuilds "ifs_mp_lobby_listbox_contents" when the lobby changes, then
-- asks for the repaint: a line per player with its ping and connection grade, in its team's
-- colour when the local player's character gives one.
function ifs_mp_lobby:RepaintListbox()
  local rows = ifs_mp_lobby_listbox_contents or {}
  local said = {}
  for i = 1, kLobbyRows do
    local row = rows[i]
    if row then
      SetLine(lobbyLines, 1 + i, nil, ScriptCB_usprintf("shell.mp.lobbyrow", ScriptCB_tounicode(row.namestr),
                                                        ScriptCB_tounicode(row.pingstr),
                                                        ScriptCB_tounicode(tostring(row.iQOS))))
      if row.ColorR then ScriptCB_IFObj_SetColor(lobbyLines[1 + i], row.ColorR, row.ColorG, row.ColorB) end
    else
      SetLine(lobbyLines, 1 + i)
    end
  end
  for i = 1, #rows do said[i] = rows[i].namestr .. " (grade " .. rows[i].iQOS .. ")" end
  local text = table.concat(said, ", ")
  if text ~= self.rowsSaid then print("shell: the lobby's rows: " .. text) end
  self.rowsSaid = text
end

function ifs_mp_lobby:Enter()
  self.players = -1
  self.rowsSaid = nil
  -- The first update builds the list whatever changed before.
  self.force = true
end

function ifs_mp_lobby:Update(dt)
  Popup_Error.under = self
  ScriptCB_UpdateScreen()
  ShowLatestError()
  ScriptCB_UpdateLobby(self.force)
  self.force = false
  local players = ScriptCB_GetLobbyPlayerCount()
  if players ~= self.players then
    self.players = players
    print("shell: the lobby lists " .. players .. " players")
    SetLine(lobbyLines, 1, nil, ScriptCB_usprintf("shell.mp.players", ScriptCB_tounicode(tostring(players))))
    -- The grades come with the connection test: the list is read again as the count changes.
    self.force = true
  end
end

function ifs_mp_lobby:Input_Accept()
  if ScriptCB_IsLaunchReady() then print("shell: launching the session") end
  ScriptCB_LaunchLobby()
end

function ifs_mp_lobby:Input_Back()
  ScriptCB_CancelLobby()
  ScriptCB_PopScreen("ifs_mp_main")
end
