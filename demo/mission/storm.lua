-- The demo's second mission: the first mission's sides, classes and posts on a ground of their
-- own (a plain between two ridges) in a thunderstorm: strong gusting wind, heavy rain that
-- splashes where it meets the ground, lightning flashes with thunder and bolts from the sky.
-- A short match: a few bots a side and few reinforcements, so that it ends soon after it starts.
function ScriptPreInit()
  print("storm: pre-init")
end

function ScriptInit()
  print("storm: init")
  -- The last mission of the demo's list: back to the shell once it is over.
  ScriptCB_SetMissionNames("storm", nil)
  SetTeamName(1, "tam")
  SetTeamName(2, "dru")
  SetTeamIcon(1, "tam_icon")
  SetTeamIcon(2, "dru_icon")
  SetTeamAsEnemy(1, 2)
  SetTeamAsEnemy(2, 1)
  SetTeamAsNeutral(1, 0)
  SetTeamAsNeutral(2, 0)
  -- The first mission's classes and world (its posts, stations and vehicles).
  ReadDataFile("demo\\demo.lvl")
  SetUnitCount(1, 4)
  SetUnitCount(2, 4)
  AddUnitClass(1, "demo_trooper", 4)
  AddUnitClass(2, "demo_grenadier", 4)
  -- The storm's ground, sky and weather, read after the renderer's set-up (as the first
  -- mission's ground is) and after the classes (the rain's splashes are theirs).
  ReadDataFile("storm\\storm.lvl")
  SetSpawnDelay(5, 0.25)
  SetReinforcementCount(1, 6)
  SetReinforcementCount(2, 6)
  -- The first side's bots a little more skilled than the second's, as in the first mission:
  -- at 10 a side the first side won no match.
  SetPlayerTeamDifficulty(16)
  SetEnemyTeamDifficulty(10)
  AddDeathRegion("deathpit")
  SetAttackingTeam(1)
  -- The first view, while the player waits to spawn: over the field from behind the first
  -- side, looking nearly level (4 degrees down) at the southern ridge and the sky above it,
  -- where the lightning's bolts fall and its flashes light the clouds. The second, the first
  -- mission's: down onto the field from behind the first side.
  SetCameraPosition(-4, 10, 40)
  SetCameraRotation(0.9993908, -0.0348995, 0, 0)
  AddCameraShot(0.9993908, -0.0348995, 0, 0, -4, 10, 40)
  AddCameraShot(0.9848078, -0.1736482, 0, 0, -4, 12, 22)
end
