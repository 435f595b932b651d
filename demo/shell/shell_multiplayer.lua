-- The demo's network screens on the local network: the multiplayer main screen (join or host),
-- the host's game options, the session list and the lobby. A player reaches them with the
-- start key on the start screen; an automatic session ("/autonet") is walked through them by
-- the program's screen driver, which presses the same keys. Every screen's update gives the
-- network layer its shell frame (ScriptCB_UpdateScreen).

local kLineHeight = 28

-- A screen of text lines: a title and a list the player moves through with up and down.
local function AddListScreen(name, titleKey, lineCount)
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

-- The error box the screen manager opens by name ("Popup_Error" with its ".title" text).
ScriptCB_AddIFContainer("Popup_Error")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
ScriptCB_AddIFText("Popup_Error.title")
ScriptCB_IFText_SetFont("gamefont_medium")
ScriptCB_IFText_SetJustify("hcenter", "vcenter")
ScriptCB_IFText_SetTextBox(400, 40)
ScriptCB_IFObj_SetPos(-200, -20)
ScriptCB_EndIFObj()

Popup_Error = {}

function Popup_Error:Input_Accept()
  ScriptCB_CloseErrorBox(1)
end

local function ShowError(key)
  print("shell: " .. key)
  ScriptCB_OpenErrorBox(1, ScriptCB_getlocalizestr(key))
end

-- ---- the multiplayer main screen: join (first) or host (second) a session ----

local mainLines = AddListScreen("ifs_mp_main", "shell.mp.title", 2)

ifs_mp_main = {selected = 1}

function ifs_mp_main:Enter()
  ScriptCB_OpenNetShell(1)
  ScriptCB_SetConnectType("lan")
  SetLine(mainLines, 1, "shell.mp.join")
  SetLine(mainLines, 2, "shell.mp.host")
  ShowSelection(mainLines, 2, self.selected)
end

function ifs_mp_main:Update(dt)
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

function ifs_mp_main:Input_Accept()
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

local optsLines = AddListScreen("ifs_mp_gameopts", "shell.mp.gameopts", 1)

ifs_mp_gameopts = {}

function ifs_mp_gameopts:Enter()
  local name = ScriptCB_GetAutoNetGameName()
  if not name or name == "" then name = "demo" end
  self.name = name
  ScriptCB_SetGameName(name)
  SetLine(optsLines, 1, nil, ScriptCB_usprintf("shell.mp.gamename", ScriptCB_tounicode(name)))
end

function ifs_mp_gameopts:Update(dt)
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

local kListLines = 6
local listLines = AddListScreen("ifs_mp_sessionlist", "shell.mp.sessions", kListLines)

mpsessionlist_listbox_contents = {}
mpsessionlist_listbox_layout = {SelectedIdx = 1}

ifs_mp_sessionlist = {}

local function ShowSessions()
  local contents = mpsessionlist_listbox_contents
  for i = 1, kListLines do
    local entry = contents[i]
    if entry then
      SetLine(listLines, i, nil, ScriptCB_usprintf("shell.mp.session", ScriptCB_tounicode(entry.namestr),
                                                   ScriptCB_tounicode(tostring(entry.numplayers)),
                                                   ScriptCB_tounicode(tostring(entry.maxplayers))))
    else
      SetLine(listLines, i)
    end
  end
  ShowSelection(listLines, kListLines, mpsessionlist_listbox_layout.SelectedIdx)
end

function ifs_mp_sessionlist:Enter()
  self.joining = false
  mpsessionlist_listbox_layout.SelectedIdx = 1
  ScriptCB_BeginSessionList()
  ScriptCB_GetSessionList()
  ShowSessions()
end

function ifs_mp_sessionlist:Update(dt)
  ScriptCB_UpdateScreen()
  if self.joining then
    ScriptCB_UpdateJoin()
    local done = ScriptCB_IsJoinDone()
    if done == 1 then
      self.joining = false
      print("shell: joined the session \"" .. self.joinName .. "\"")
      ScriptCB_PushScreen("ifs_mp_lobby")
    elseif done < 0 then
      self.joining = false
      ScriptCB_CancelJoin()
      ShowError("shell.mp.joinfailed")
    end
    return
  end
  ScriptCB_UpdateSessionList()
  ScriptCB_GetSessionList()
  local count = #mpsessionlist_listbox_contents
  local layout = mpsessionlist_listbox_layout
  if layout.SelectedIdx > math.max(count, 1) then layout.SelectedIdx = math.max(count, 1) end
  ShowSessions()
end

function ifs_mp_sessionlist:Input_GeneralUp()
  local layout = mpsessionlist_listbox_layout
  if layout.SelectedIdx > 1 then layout.SelectedIdx = layout.SelectedIdx - 1 end
  ShowSessions()
end

function ifs_mp_sessionlist:Input_GeneralDown()
  local layout = mpsessionlist_listbox_layout
  if layout.SelectedIdx < #mpsessionlist_listbox_contents then layout.SelectedIdx = layout.SelectedIdx + 1 end
  ShowSessions()
end

-- Joins the selected session. Filling the list leaves the browser on its first session, and no
-- row moves the browser's selection, so only the first entry can be joined.
function ifs_mp_sessionlist:Input_Accept()
  if self.joining then return end
  local entry = mpsessionlist_listbox_contents[mpsessionlist_listbox_layout.SelectedIdx]
  if not entry then return end
  if mpsessionlist_listbox_layout.SelectedIdx ~= 1 then
    ShowError("shell.mp.joinfirst")
    return
  end
  print("shell: joining the session \"" .. entry.namestr .. "\"")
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

local lobbyLines = AddListScreen("ifs_mp_lobby", "shell.mp.lobby", 1)

ifs_mp_lobby = {}

function ifs_mp_lobby:Enter()
  self.players = -1
end

function ifs_mp_lobby:Update(dt)
  ScriptCB_UpdateScreen()
  ScriptCB_UpdateLobby()
  local players = ScriptCB_GetLobbyPlayerCount()
  if players ~= self.players then
    self.players = players
    print("shell: the lobby lists " .. players .. " players")
    SetLine(lobbyLines, 1, nil, ScriptCB_usprintf("shell.mp.players", ScriptCB_tounicode(tostring(players))))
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
