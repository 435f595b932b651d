-- The demo's front end: one start screen with a title, the demo mission's name, "Play",
-- "Options", "Local Network" and "Quit" buttons (text on bitmaps, with hot spots), a countdown
-- line and a line naming the keys. Up and down move the selection, Return (or a click on a
-- button) chooses it; "Quit", and Esc, ask in a popup first (Return quits, Esc stays). Until the
-- player touches a key, the countdown chooses: "Play" the first time the shell runs, "Quit" when
-- the mission is over and the shell comes back, so that the demo ends by itself. "Options"
-- opens the options screen of shell_options.lua, "Local Network" the multiplayer screens of
-- shell_multiplayer.lua (an automatic network session's screen driver gets there with the start
-- input).

local kCountdown = 10  -- seconds until the countdown chooses
local kButtonWidth, kButtonHeight = 160, 32
local kSelected, kUnselected = 1.0, 0.5  -- a button's alpha

local firstVisit = ScriptCB_ShouldShowLegal()
-- An automatic network session is driven through the screens: no countdown on its way in.
local autoNet = ScriptCB_IsAutoNet()

-- A text element centred on (x, y) of its group (in a box 400 pixels wide, or width), with a
-- localized string and a font.
local function AddText(path, key, font, x, y, width)
  width = width or 400
  ScriptCB_AddIFText(path)
  ScriptCB_IFText_SetFont(font)
  ScriptCB_IFText_SetJustify("hcenter", "vcenter")
  ScriptCB_IFText_SetTextBox(width, 40)
  ScriptCB_IFObj_SetPos(x - width / 2, y - 20)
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

local kPlay, kOptions, kNetwork, kQuit = 1, 2, 3, 4
local buttons = {
  AddButton("ifs_start.play", "shell.play", "shell_play", 0.5),
  AddButton("ifs_start.options", "shell.options", "shell_box", 0.6),
  AddButton("ifs_start.network", "shell.network", "shell_box", 0.7),
  AddButton("ifs_start.quit", "shell.quit", "shell_quit", 0.8),
}

ScriptCB_AddIFContainer("ifs_start.footer")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.88)
ScriptCB_EndIFObj()
local countdown = AddText("ifs_start.footer.countdown", nil, "gamefont_small", 0, 0)
AddText("ifs_start.footer.keys", "shell.keys", "gamefont_small", 0, 24, 640)

ScriptCB_EndIFScreen("ifs_start")

-- The popup that confirms "Quit": a top-level group the screen manager shows by its name.
ScriptCB_AddIFContainer("ifs_start_quit")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.5)
ScriptCB_EndIFObj()
ScriptCB_AddIFImage("ifs_start_quit.back")
ScriptCB_IFImage_SetTexture("shell_quit")
ScriptCB_IFImage_SetRect(-150, -40, 150, 40)
ScriptCB_EndIFObj()
AddText("ifs_start_quit.question", "shell.confirm", "gamefont_medium", 0, -12)
AddText("ifs_start_quit.keys", "shell.confirm.keys", "gamefont_small", 0, 16)

-- The player's profile. "Play" and "Options" log in through the login list, once per visit of
-- the shell: a profile file found there is loaded, else the list's new profile (named from the
-- template) is made with the demo's volumes and saved to its file. "Play" then puts the
-- mission's settings into the profile, saves it and starts the mission; "Options" opens the
-- options screen, and leaving that screen saves the profile. When the shell comes back, the
-- profile is loaded again from its file. The operations end a frame or two later in the
-- completions below; a failed one still goes on, so nothing waits for a player.
local loginStep = nil   -- "login", "save", "options" or "reload" while an operation runs
local loggedIn = false  -- this visit of the shell has its profile
local afterLogin = nil  -- what the login goes on to
local madeNew = false   -- the login made a new profile

local function EnterTheMission()
  print("shell: entering the demo mission")
  -- The demo mission, then the storm (whose script makes itself the list's last mission, so
  -- that the shell comes back after it).
  ScriptCB_SetMissionNames({{Map = "demo", Side = 1}, {Map = "storm", Side = 1}}, nil)
  ScriptCB_EnterMission()
end

-- The mission's settings: no friendly fire, the chase view, and the screen's own size from the
-- resolution list. Then the profile goes to its file.
local function SaveAndPlay()
  ScriptCB_SetFriendlyFire(0)
  ScriptCB_SetFirstPersonView(nil)
  local width, height = ScriptCB_GetScreenInfo()
  ScriptCB_FillResolutionTable()
  ScriptCB_SetResolution(width, height)
  loginStep = "save"
  ScriptCB_StartSaveProfile(1)
end

local function OpenOptions()
  ScriptCB_PushScreen("ifs_opt")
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
  madeNew = true
  print("shell: new profile " .. ScriptCB_ununicode(name))
end

-- The login is done: a new profile starts from the demo's volumes (music, effects, voice,
-- master), then on to what the login was for.
local function LoggedIn()
  loggedIn = true
  if madeNew then
    madeNew = false
    ScriptCB_SetVolumes(7, 10, 8, 10)
  end
  local next = afterLogin
  afterLogin = nil
  if next then next() end
end

-- Either way one operation logs in (loading the file, or saving the new profile to its file).
local function LogIn(andThen)
  if loggedIn then
    andThen()
    return
  end
  afterLogin = andThen
  local saved, offered = LoginChoices()
  loginStep = "login"
  if saved then
    ScriptCB_StartLoadProfile(saved)
  else
    NewProfile(offered)
    ScriptCB_StartSaveProfile(1)
  end
end

function ifs_saveop_LoadProfileDone(ok)
  local step = loginStep
  loginStep = nil
  local name = ScriptCB_ununicode(ScriptCB_GetCurrentProfileName())
  if step == "reload" then
    loggedIn = ok and true or false
    print("shell: profile " .. (ok and name or "not") .. " loaded")
  elseif step == "login" then
    if ok then
      print("shell: logged in as " .. name)
    else
      NewProfile(nil)
    end
    LoggedIn()
  end
end

function ifs_saveop_SaveProfileDone(ok)
  local step = loginStep
  loginStep = nil
  if step == "login" then
    LoggedIn()
  elseif step == "options" then
    print("shell: options " .. (ok and "saved" or "not saved"))
  elseif step == "save" then
    print("shell: profile " .. (ok and "saved" or "not saved"))
    EnterTheMission()
  end
end

-- What each button does.
local function Play()
  ScriptCB_CloseMovie()
  LogIn(SaveAndPlay)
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

-- The countdown's choice, or the player's: his "Quit" asks first. Nothing is chosen while a
-- profile operation runs (a frame or two).
function ifs_start:Choose(index, asked)
  if self.chosen or loginStep then return end
  if index == kQuit and asked then
    ScriptCB_OpenPopup("ifs_start_quit")
    return
  end
  if index == kOptions then
    LogIn(OpenOptions)
  elseif index == kNetwork then
    ScriptCB_PushScreen("ifs_mp_main")
  else
    self.chosen = true
    if index == kPlay then Play() else Quit() end
  end
end

-- The player took over: the countdown stops and its line goes.
function ifs_start:Take()
  if self.remaining then
    self.remaining = nil
    ScriptCB_IFObj_SetVis(countdown, nil)
  end
end

-- Entered when the shell starts, and again on the way back from the options or network
-- screens, where the selection stays on the button that led there.
function ifs_start:Enter()
  self.mouseX, self.mouseY = nil, nil
  ScriptCB_EnableCursor(1)  -- the shell's pointer (its picture comes with the shell level)
  if self.entered then
    self:Select(self.selected)
    return
  end
  self.entered = true
  self:Select(firstVisit and kPlay or kQuit)
  -- Back from the missions: the player's profile comes again from its file.
  if not firstVisit and not loginStep and ScriptCB_IsPlayerLoggedIn() then
    local name = ScriptCB_GetCurrentProfileName()
    loginStep = "reload"
    ScriptCB_StartLoadProfile(name)
  end
  -- The shell's background movie, looping behind the screens.
  ScriptCB_OpenMovie("movies\\shell.bik", "")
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
  if self.remaining <= 0 then self:Choose(firstVisit and kPlay or kQuit) end
end

function ifs_start:Input_GeneralUp()
  self:Take()
  self:Select(math.max(1, self.selected - 1))
end

function ifs_start:Input_GeneralDown()
  self:Take()
  self:Select(math.min(getn(buttons), self.selected + 1))
end

-- Esc gives both back and start. Back asks to quit; the start input leads on to the network
-- screens only for an automatic session's screen driver (a player has "Local Network").
function ifs_start:Input_Back()
  self:Take()
  self:Choose(kQuit, true)
end

function ifs_start:Input_Start()
  if self.chosen or not autoNet then return end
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
  ifs_start:Choose(kQuit)
end

function ifs_start_quit:Input_Back()
  ScriptCB_ClosePopup()
end

ScriptCB_DoFile("shell_options")
-- Leaving the options screen puts its choices into the profile's file.
if ifs_opt then
  function ifs_opt:OnLeave()
    loginStep = "options"
    ScriptCB_StartSaveProfile(1)
  end
end

ScriptCB_DoFile("shell_multiplayer")
-- The demo's music stream with its calm tune as the shell's music (started again 10 s after
-- it stops).
OpenAudioStream("sound\\demo_music.str", "demo_music")
ScriptCB_SetShellMusicInterval(10)
ScriptCB_SetShellMusic("demo_shell_music")

ScriptCB_SetIFScreen("ifs_start")
