-- The demo's front end. The first time the shell runs it shows the (empty) legal notice,
-- names the demo mission and enters it; when the mission is over and the shell comes back,
-- the demo ends the program.
if ScriptCB_ShouldShowLegal() then
  print("shell: entering the demo mission")
  ScriptCB_SetMissionNames("demo", nil)  -- one mission, no rotation: back to the shell after it
  ScriptCB_EnterMission()
else
  print("shell: the demo is over")
  ScriptCB_QuitToWindows()
end
