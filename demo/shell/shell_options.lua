-- The demo's options screen, opened from the start screen's "Options" once the player is logged
-- in: the four volumes, the mouse sensitivity and the keys of the player on foot, all kept in
-- his profile (the start screen saves it when he leaves the screen). Up and Down (or the wheel)
-- choose a row, Left and Right change its value (a click on a row's "<" or ">" does too) or, on
-- a key's row, choose which of its two keys (in brackets) the next one replaces, Return (or a
-- click) on a key's row waits for the key to bind in that place on a screen of its own, where
-- Esc keeps the keys as they were; Page Up and Page Down turn the list of keys a page
-- at a time, and Esc goes back to the start screen. The lines at the bottom say so.

local kLineHeight = 22
local kKeyLines = 8        -- keys shown at a time
local kLabelWidth = 420
local kArrowWidth = 30
local kMouseStep = 0.5     -- mouse sensitivity per step

-- The rows above the keys: the volumes in the order ScriptCB_SetVolumes takes them after the
-- master volume, then the mouse and the keys' reset.
local kMaster, kMusic, kEffects, kVoice, kMouse, kReset = 1, 2, 3, 4, 5, 6
local kFixedRows = 6
local kRowKeys = {
  [kMaster] = "shell.opt.master", [kMusic] = "shell.opt.music",
  [kEffects] = "shell.opt.effects", [kVoice] = "shell.opt.voice",
  [kMouse] = "shell.opt.mouse", [kReset] = "shell.opt.reset",
}

-- A text line of the body at line index i (0 is the title), centred in a box of the width.
local function AddLine(path, font, x, i, width)
  ScriptCB_AddIFText(path)
  ScriptCB_IFText_SetFont(font)
  ScriptCB_IFText_SetJustify("hcenter", "vcenter")
  ScriptCB_IFText_SetTextBox(width, kLineHeight)
  ScriptCB_IFObj_SetPos(x, i * kLineHeight)
  local handle = ScriptCB_IFObj_GetCPointer()
  ScriptCB_EndIFObj()
  -- The whole box answers the pointer, whatever its text.
  ScriptCB_IFObj_CreateHotSpot(handle, 0, 0, width, kLineHeight)
  return handle
end

ScriptCB_AddIFScreen("ifs_opt")
ScriptCB_AddIFContainer("ifs_opt.body")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.1)
ScriptCB_EndIFObj()
local title = AddLine("ifs_opt.body.title", "gamefont_large", -kLabelWidth / 2, 0, kLabelWidth)
ScriptCB_IFText_SetString(title, "shell.opt.title")
-- Line i of the screen shows row i of the fixed rows, then a line on the keys' page, then the
-- keys' lines.
local lines = {}
for i = 1, kFixedRows + 1 + kKeyLines do
  local path = "ifs_opt.body.line" .. i
  lines[i] = {label = AddLine(path, "gamefont_small", -kLabelWidth / 2, i + 1, kLabelWidth)}
  if i < kMouse + 1 then
    lines[i].less = AddLine("ifs_opt.body.less" .. i, "gamefont_small",
                            -kLabelWidth / 2 - kArrowWidth, i + 1, kArrowWidth)
    lines[i].more = AddLine("ifs_opt.body.more" .. i, "gamefont_small", kLabelWidth / 2, i + 1,
                            kArrowWidth)
    ScriptCB_IFText_SetUString(lines[i].less, ScriptCB_tounicode("<"))
    ScriptCB_IFText_SetUString(lines[i].more, ScriptCB_tounicode(">"))
  end
end
local pageLine = lines[kFixedRows + 1].label
ScriptCB_AddIFContainer("ifs_opt.footer")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.88)
ScriptCB_EndIFObj()
local help1 = AddLine("ifs_opt.footer.help1", "gamefont_tiny", -300, 0, 600)
ScriptCB_IFText_SetString(help1, "shell.opt.help1")
local help2 = AddLine("ifs_opt.footer.help2", "gamefont_tiny", -300, 1, 600)
ScriptCB_IFText_SetString(help2, "shell.opt.help2")
ScriptCB_EndIFScreen("ifs_opt")

-- The screen that waits for the key to bind.
ScriptCB_AddIFScreen("ifs_opt_bind")
ScriptCB_AddIFContainer("ifs_opt_bind.body")
ScriptCB_IFObj_SetScreenPosition(0.5, 0.45)
ScriptCB_EndIFObj()
local bindPrompt = AddLine("ifs_opt_bind.body.prompt", "gamefont_medium", -300, 0, 600)
local bindHelp = AddLine("ifs_opt_bind.body.help", "gamefont_small", -300, 2, 600)
ScriptCB_IFText_SetString(bindHelp, "shell.opt.bindhelp")
ScriptCB_EndIFScreen("ifs_opt_bind")

local function Number(value)
  return ScriptCB_tounicode(value == math.floor(value) and format("%d", value) or
                            format("%.1f", value))
end

ifs_opt = {selected = 1, top = 1, slot = 1}

-- The profile's values as the screen shows them.
function ifs_opt:Read()
  local music, effects, voice, most, master = ScriptCB_GetVolumes()
  self.volumes = {[kMaster] = master, [kMusic] = music, [kEffects] = effects, [kVoice] = voice}
  self.maxVolume = most
  self.mouse, self.minMouse, self.maxMouse = ScriptCB_GetMouseSensitivity()
  ScriptCB_GetKeyBoardCmds()
  self.keys = ifs_opt_pckeyboard_listbox_contents or {}
end

function ifs_opt:RowCount() return kFixedRows + getn(self.keys) end

-- The line that shows a row, or nil while the row is off the keys' page.
function ifs_opt:LineOf(row)
  if row <= kFixedRows then return lines[row] end
  local line = row - kFixedRows - self.top + 1
  if line >= 1 and line <= kKeyLines then return lines[kFixedRows + 1 + line] end
end

function ifs_opt:Show()
  for row = kMaster, kVoice do
    ScriptCB_IFText_SetUString(lines[row].label,
                               ScriptCB_usprintf(kRowKeys[row], Number(self.volumes[row])))
  end
  ScriptCB_IFText_SetUString(lines[kMouse].label,
                             ScriptCB_usprintf(kRowKeys[kMouse], Number(self.mouse)))
  ScriptCB_IFText_SetString(lines[kReset].label, kRowKeys[kReset])
  local count = getn(self.keys)
  local last = math.min(count, self.top + kKeyLines - 1)
  ScriptCB_IFText_SetUString(pageLine, ScriptCB_usprintf("shell.opt.page", Number(self.top),
                                                         Number(last), Number(count)))
  for line = 1, kKeyLines do
    local row = self.top + line - 1
    local key = self.keys[row]
    local keys = key and key.keyStr
    -- The selected row shows both its places, the one a new key takes in brackets.
    if key and row + kFixedRows == self.selected then
      local none = ScriptCB_tounicode("-")
      local first = ScriptCB_ununicode(key.key1Str) ~= "" and key.key1Str or none
      local second = ScriptCB_ununicode(key.key2Str) ~= "" and key.key2Str or none
      keys = ScriptCB_usprintf(self.slot == 1 and "shell.opt.keyfirst" or "shell.opt.keysecond",
                               first, second)
    end
    local text = key and ScriptCB_usprintf("shell.opt.keyrow", key.actionStr, keys) or
                 ScriptCB_tounicode("")
    ScriptCB_IFText_SetUString(lines[kFixedRows + 1 + line].label, text)
  end
  for i, line in ipairs(lines) do
    local alpha = 0.5
    if i == kFixedRows + 1 then alpha = 1.0 end
    if self:LineOf(self.selected) == line then alpha = 1.0 end
    ScriptCB_IFObj_SetAlpha(line.label, alpha)
  end
end

-- The keys' page holds the selected key.
function ifs_opt:Select(row)
  local selected = math.max(1, math.min(self:RowCount(), row))
  if selected ~= self.selected then self.slot = 1 end
  self.selected = selected
  local key = self.selected - kFixedRows
  if key >= 1 then
    if key < self.top then self.top = key end
    if key > self.top + kKeyLines - 1 then self.top = key - kKeyLines + 1 end
  end
  self:Show()
end

function ifs_opt:Change(row, step)
  if row >= kMaster and row <= kVoice then
    local v = self.volumes
    v[row] = math.max(0, math.min(self.maxVolume, v[row] + step))
    ScriptCB_SetVolumes(v[kMusic], v[kEffects], v[kVoice], v[kMaster])
  elseif row == kMouse then
    ScriptCB_SetMouseSensitivity(self.mouse + step * kMouseStep)
  elseif row > kFixedRows then
    -- Left the first key, Right the second.
    self.slot = step < 0 and 1 or 2
  else
    return
  end
  self:Read()
  self:Show()
end

-- Return on a row: the reset puts the keys back to the game's, a key's row waits for its key.
function ifs_opt:Choose(row)
  if row == kReset then
    ScriptCB_ResetControl()
    self:Read()
    self:Show()
  elseif row > kFixedRows then
    local key = self.keys[row - kFixedRows]
    ifs_opt_bind.row = row - kFixedRows
    ifs_opt_bind.slot = self.slot
    -- The action's name without the ": " the list puts after it (UTF-16, zero-terminated).
    local name = key.actionStr
    if strsub(name, -6) == ":\000 \000\000\000" then name = strsub(name, 1, -7) .. "\000\000" end
    ScriptCB_IFText_SetUString(bindPrompt, ScriptCB_usprintf("shell.opt.bindprompt", name))
    ScriptCB_PushScreen("ifs_opt_bind")
  end
end

function ifs_opt:Enter()
  self.mouseX, self.mouseY, self.pointed = nil, nil, false
  self:Read()
  self:Select(self.selected)
end

-- A key press makes the keys the player's way of choosing again (see Input_Accept).
function ifs_opt:Input_GeneralUp()
  self.pointed = false
  self:Select(self.selected - 1)
end
function ifs_opt:Input_GeneralDown()
  self.pointed = false
  self:Select(self.selected + 1)
end
function ifs_opt:Input_GeneralLeft()
  self.pointed = false
  self:Change(self.selected, -1)
end
function ifs_opt:Input_GeneralRight()
  self.pointed = false
  self:Change(self.selected, 1)
end

-- A page of keys up or down; the selection moves with it.
function ifs_opt:Page(step)
  local count = getn(self.keys)
  local key = math.max(1, self.selected - kFixedRows)
  self.top = math.max(1, math.min(math.max(1, count - kKeyLines + 1), self.top + step * kKeyLines))
  self:Select(kFixedRows + math.max(self.top, math.min(self.top + kKeyLines - 1,
                                                        key + step * kKeyLines)))
end
function ifs_opt:Input_LTrigger()
  self.pointed = false
  self:Page(-1)
end
function ifs_opt:Input_RTrigger()
  self.pointed = false
  self:Page(1)
end

-- The row (and, on a value row, the arrow) under the pointer.
function ifs_opt:RowAt(x, y)
  for row = 1, self:RowCount() do
    local line = self:LineOf(row)
    if line then
      if line.less and ScriptCB_IFObj_MouseOver(line.less, x, y) then return row, -1 end
      if line.more and ScriptCB_IFObj_MouseOver(line.more, x, y) then return row, 1 end
      if ScriptCB_IFObj_MouseOver(line.label, x, y) then return row, nil end
    end
  end
end

-- A click (or Return while the pointer, last moved, chose the row) on a value row's arrow
-- changes the value; otherwise the selected row is chosen.
function ifs_opt:Input_Accept()
  if self.pointed then
    local row, step = self:RowAt(self.mouseX, self.mouseY)
    if row and step then
      self:Select(row)
      self:Change(row, step)
      return
    end
  end
  self:Choose(self.selected)
end

-- The pointer selects the row it moves onto.
function ifs_opt:HandleMouse(x, y)
  local moved = self.mouseX and (x ~= self.mouseX or y ~= self.mouseY)
  self.mouseX, self.mouseY = x, y
  if not moved then return end
  self.pointed = true
  local row = self:RowAt(x, y)
  if row and row ~= self.selected then self:Select(row) end
end

function ifs_opt:Input_Back()
  ScriptCB_PopScreen()
  if self.OnLeave then self:OnLeave() end
end

ifs_opt_bind = {}

-- Every frame while the screen is up: the first key or button pressed binds (Esc binds
-- nothing); the screen opened after the press that chose the row, which counts only once up.
function ifs_opt_bind:Update(dt)
  if ScriptCB_SetBinding(self.row, self.slot) then ScriptCB_PopScreen() end
end
