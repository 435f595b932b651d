-- The demo mission: two sides, one of which has no reinforcements left, so the match ends
-- by its own rule a short while after it starts.
function ScriptPreInit()
  print("demo: pre-init")
end

function ScriptInit()
  print("demo: init")
  -- The demo's own classes: a soldier type derived from the "soldier" base.
  ReadDataFile("demo\\demo.lvl")
  SetTeamName(1, "tam")
  SetTeamName(2, "dru")
  SetUnitCount(1, 4)
  SetUnitCount(2, 4)
  AddUnitClass(1, "demo_trooper", 4)
  AddUnitClass(2, "demo_trooper", 4)
  AddBleedThreshold(1, 0, 2.0)
  AddBleedThreshold(1, 100, 1.0)
  AddBleedThreshold(2, 0, 2.0)
  AddBleedThreshold(2, 100, 1.0)
  SetSpawnDelay(10, 0.25)
  SetReinforcementCount(1, 100)
  SetReinforcementCount(2, 0)
  -- The camera looks down 30 degrees onto the floor and the soldiers from behind them.
  SetCameraPosition(-4, 12, 22)
  SetCameraRotation(0.9659258, -0.2588190, 0, 0)
end
