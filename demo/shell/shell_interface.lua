-- The demo's front end: one start screen with a title, the demo mission's name, "Play" and
-- "Quit" buttons (text on bitmaps, with hot spots) and a countdown line. Up and down move the
-- selection, Return (or a click on a button) chooses it; the player's "Quit" asks in a popup
-- first (Return quits, Escape stays). Until the player touches a key, the countdown chooses:
-- "Play" the first time the shell runs, "Quit" when the mission is over and the shell comes
-- back, so that the demo ends by itself. The start key (or, for an automatic network session,
-- the program's screen driver) leads to the multiplayer screens of shell_multiplayer.lua.

local kCountdown = 10  -- seconds until the countdown chooses
local kButtonWidth, kButtonHeight = 160, 32
local kSelected, kUnselected = 1.0, 0.5  -- a button's alpha

local firstVisit = ScriptCB_ShouldShowLegal()
-- An automatic network session is driven through the screens: no countdown on its way in.
local autoNet = ScriptCB_IsAutoNet()

-- A text element at (x, y) of its group, centred, with a localized string and a font.
local function AddText(path, key, font, x, y)
  ScriptCB_AddIFText(path)
  ScriptCB_IFText_SetFont(font)
  ScriptCB_IFText_SetJustify("hcenter", "vcenter")
  ScriptCB_IFText_SetTextBox(400, 40)
  ScriptCB_IFObj_SetPos(x - 200, y - 20)
  if key then ScriptCB_IFText_SetString(key) end
  local handle = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  return handle
end

-- A button: a group holding a bitmap and its label, with a hot spot over the bitmap.
local function AddButton(path, key, texture, y)
  ScriptCB_AddIFContainer(path)
  ScriptCB_IFObj_SetScreenPosition(0.5, y)
  ScriptCB_EndIFObj()
  ScriptCB_AddIFImage(path .. ".back")
  ScriptCB_IFImage_SetTexture(texture)
  ScriptCB_IFImage_SetRect(-kButtonWidth / 2, -kButtonHeight / 2, kButtonWidth / 2,
                           kButtonHeight / 2)
  local back = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  ScriptCB_IFObj_CreateHotSpot(back, 0)
  local label = AddText(path .. ".label", key, "gamefont_medium", 0, 0)
  return {back = back, label = label}
end

ScriptCB_AddIFScreen("ifs_start")

ScriptCB_AddIFContainer("ifs_start.header")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.2)
ScriptCB_EndIFObj()
AddText("ifs_start.header.title", "shell.title", "gamefont_large", 0, 0)
local missionName = ScriptCB_usprintf("shell.mission", ScriptCB_getlocalizestr("mission.demo.name"))
local mission = AddText("ifs_start.header.mission", nil, "gamefont_small", 0, 40)
ScriptCB_IFText_SetUString(mission, missionName)

ScriptCB_AddIFModel("ifs_start.soldier")
ScriptCB_IFObj_SetScreenPosition(0.2, 0.6)
ScriptCB_IFModel_SetModel("soldier_rig")
ScriptCB_IFModel_SetAnimation("human_rifle_stand_idle_emote")
ScriptCB_IFModel_SetScale(0.5)
ScriptCB_IFModel_SetOmegaY(2)
ScriptCB_EndIFObj()

ScriptCB_AddIFMaskImage("ifs_start.badge")
ScriptCB_IFObj_SetScreenPosition(0.8, 0.6)
ScriptCB_IFImage_SetTexture("shell_badge")
ScriptCB_IFMaskImage_SetMaskTexture("shell_badge_mask")
ScriptCB_IFImage_SetRect(-32, -32, 32, 32)
ScriptCB_EndIFObj()

local buttons = {
  AddButton("ifs_start.play", "shell.play", "shell_play", 0.5),
  AddButton("ifs_start.quit", "shell.quit", "shell_quit", 0.62),
}

ScriptCB_AddIFContainer("ifs_start.footer")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.85)
ScriptCB_EndIFObj()
local countdown = AddText("ifs_start.footer.countdown", nil, "gamefont_small", 0, 0)

ScriptCB_EndIFScreen("ifs_start")

-- The popup that confirms "Quit": a top-level group the screen manager shows by its name.
ScriptCB_AddIFContainer("ifs_start_quit")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
ScriptCB_AddIFImage("ifs_start_quit.back")
ScriptCB_IFImage_SetTexture("shell_quit")
ScriptCB_IFImage_SetRect(-150, -40, 150, 40)
ScriptCB_EndIFObj()
AddText("ifs_start_quit.question", "shell.confirm", "gamefont_medium", 0, 0)

-- The player's profile. "Play" logs in through the login list: a profile file found there is
-- loaded, else the list's new profile (named from the template) is made. The options screen's
-- choices go into it, it is saved to its file, and the mission starts. When the shell comes
-- back, the profile is loaded again from its file. The save operations end a frame or two
-- later in the completions below; a failed one still goes on, so nothing waits for a player.
local loginStep = nil  -- "login", "save" or "reload" while an operation runs

local function EnterTheMission()
  print("shell: entering the demo mission")
  -- The demo mission, then the storm (whose script makes itself the list's last mission, so
  -- that the shell comes back after it).
  ScriptCB_SetMissionNames({{Map = "demo", Side = 1}, {Map = "storm", Side = 1}}, nil)
  ScriptCB_EnterMission()
end

-- The options screen's choices: the volumes, no friendly fire, the chase view, and the
-- screen's own size from the resolution list. Then the profile goes to its file.
local function SaveOptionsAndPlay()
  ScriptCB_SetVolumes(7, 10, 8, 10)
  ScriptCB_SetFriendlyFire(0)
  ScriptCB_SetFirstPersonView(nil)
  local width, height = ScriptCB_GetScreenInfo()
  ScriptCB_FillResolutionTable()
  ScriptCB_SetResolution(width, height)
  loginStep = "save"
  ScriptCB_StartSaveProfile(1)
end

-- The login list's first profile file, and the new profile it offers.
local function LoginChoices()
  ScriptCB_GetLoginList("ifs_login_list", 1)
  local saved, offered
  for _, row in ipairs(ifs_login_list) do
    if row.memslot == 2 then
      offered = offered or row.showstr
    elseif not row.memslot then
      saved = saved or row.showstr
    end
  end
  return saved, offered
end

local function NewProfile(offered)
  local name = offered or ScriptCB_GetUniqueLoginName()
  ScriptCB_AddProfile(name)
  print("shell: new profile " .. ScriptCB_ununicode(name))
end

function ifs_saveop_LoadProfileDone(ok)
  local step = loginStep
  loginStep = nil
  local name = ScriptCB_ununicode(ScriptCB_GetCurrentProfileName())
  if step == "reload" then
    print("shell: profile " .. (ok and name or "not") .. " loaded")
  elseif step == "login" then
    if ok then
      print("shell: logged in as " .. name)
    else
      NewProfile(nil)
    end
    SaveOptionsAndPlay()
  end
end

function ifs_saveop_SaveProfileDone(ok)
  local step = loginStep
  loginStep = nil
  if step == "login" then
    -- The new profile is on file: on to the options screen's choices.
    SaveOptionsAndPlay()
  elseif step == "save" then
    print("shell: profile " .. (ok and "saved" or "not saved"))
    EnterTheMission()
  end
end

-- What each button does.
local function Play()
  ScriptCB_CloseMovie()
  local saved, offered = LoginChoices()
  -- Either way one operation logs in (loading the file, or saving the new profile to its
  -- file) and the next saves the choices, so the mission starts on the same frame.
  loginStep = "login"
  if saved then
    ScriptCB_StartLoadProfile(saved)
  else
    NewProfile(offered)
    ScriptCB_StartSaveProfile(1)
  end
end

local function Quit()
  print("shell: the demo is over")
  ScriptCB_QuitToWindows()
end

ifs_start = {
  selected = 1,
  remaining = kCountdown,
  chosen = false,
}

function ifs_start:Select(index)
  self.selected = index
  for i, button in ipairs(buttons) do
    ScriptCB_IFObj_SetAlpha(button.back, i == index and kSelected or kUnselected)
  end
end

-- The countdown's choice, or the player's: his "Quit" asks first.
function ifs_start:Choose(index, asked)
  if self.chosen then return end
  if index == 2 and asked then
    ScriptCB_OpenPopup("ifs_start_quit")
    return
  end
  self.chosen = true
  if index == 1 then Play() else Quit() end
end

-- The player took over: the countdown stops and its line goes.
function ifs_start:Take()
  if self.remaining then
    self.remaining = nil
    ScriptCB_IFObj_SetVis(countdown, nil)
  end
end

function ifs_start:Enter()
  self:Select(firstVisit and 1 or 2)
  -- Back from the missions: the player's profile comes again from its file.
  if not firstVisit and not loginStep and ScriptCB_IsPlayerLoggedIn() then
    local name = ScriptCB_GetCurrentProfileName()
    loginStep = "reload"
    ScriptCB_StartLoadProfile(name)
  end
  self.mouseX, self.mouseY = nil, nil
  ScriptCB_EnableCursor(1)  -- the shell's pointer (its picture comes with the shell level)
  -- The shell's background movie, looping behind the screens.
  ScriptCB_OpenMovie("shell", "")
  local width, height = ScriptCB_GetScreenInfo()
  ScriptCB_PlayMovie("shell_background", 1, "", 0, 0, width, height)
  -- What the options screens list: the developer menu, the keyboard bindings, and whether the
  -- screen's size and multisampling mode are usable.
  ScriptCB_GetConsoleCmds()
  ScriptCB_GetKeyBoardCmds()
  self.videoModeUsable = IsVideoModeSupported(width, height)
  self.multisampling = GetMultisamplingModeDescription(0)
end

function ifs_start:Update(dt)
  Popup_Error.under = self
  if autoNet then
    ScriptCB_UpdateScreen()
    if firstVisit then self:Take() end
  end
  -- Back from a network game that ended by an error (its host lost or gone, the player voted
  -- out): the box says why.
  ShowLatestError()
  if not self.remaining then return end
  self.remaining = self.remaining - dt
  local seconds = math.max(0, math.ceil(self.remaining))
  -- The line says what the countdown will choose: the mission, or the end of the demo.
  local line = firstVisit and "shell.countdown" or "shell.quitcountdown"
  ScriptCB_IFText_SetUString(countdown, ScriptCB_usprintf(line, ScriptCB_FormatTimeString(seconds)))
  if self.remaining <= 0 then self:Choose(firstVisit and 1 or 2) end
end

function ifs_start:Input_GeneralUp()
  self:Take()
  self:Select(1)
end

function ifs_start:Input_GeneralDown()
  self:Take()
  self:Select(2)
end

-- To the network screens on the local network.
function ifs_start:Input_Start()
  if self.chosen then return end
  self:Take()
  ScriptCB_PushScreen("ifs_mp_main")
end

function ifs_start:Input_Accept()
  self:Take()
  self:Choose(self.selected, true)
end

-- The first report after the screen starts (or a popup closes) only says where the mouse
-- rests: the player takes over when he moves it.
function ifs_start:HandleMouse(x, y)
  local moved = self.mouseX and (x ~= self.mouseX or y ~= self.mouseY)
  self.mouseX, self.mouseY = x, y
  if not moved then return end
  for i, button in ipairs(buttons) do
    if ScriptCB_IFObj_MouseOver(button.back, x, y) and self.selected ~= i then
      self:Take()
      self:Select(i)
    end
  end
end

ifs_start_quit = {}

function ifs_start_quit:Input_Accept()
  ScriptCB_ClosePopup()
  ifs_start:Choose(2)
end

function ifs_start_quit:Input_Back()
  ScriptCB_ClosePopup()
end

ScriptCB_DoFile("shell_multiplayer")
-- The player's volumes, and the demo's music stream with its calm tune as the shell's music
-- (started again 10 s after it stops).
ScriptCB_SetVolumes(7, 10, 8, 10)
OpenAudioStream("sound\\demo_music.str", "demo_music")
ScriptCB_SetShellMusicInterval(10)
ScriptCB_SetShellMusic("demo_shell_music")

ScriptCB_SetIFScreen("ifs_start")
