-- The demo mission: a match of two sides over three command posts. Each side has its post;
-- the first side's soldiers spawn inside the capture region of the neutral post between
-- them, so they take it by standing there. The second side, whose post is a lookout where
-- nobody spawns, then holds one post of weight 100 and bleeds a reinforcement every 4 s
-- until it has none, which ends the match within about a minute.
function ScriptPreInit()
  print("demo: pre-init")
end

function ScriptInit()
  print("demo: init")
  -- The demo's own classes: a soldier type derived from the "soldier" base, the posts.
  ReadDataFile("demo\\demo.lvl")
  SetTeamName(1, "tam")
  SetTeamName(2, "dru")
  SetUnitCount(1, 16)
  SetUnitCount(2, 16)
  AddUnitClass(1, "demo_trooper", 16)
  AddUnitClass(2, "demo_grenadier", 16)
  AddBleedThreshold(1, 0, 2.0)
  AddBleedThreshold(1, 100, 1.0)
  AddBleedThreshold(2, 0, 2.0)
  AddBleedThreshold(2, 100, 1.0)
  SetSpawnDelay(10, 0.25)
  SetReinforcementCount(1, 20)
  SetReinforcementCount(2, 20)
  -- The camera looks down 30 degrees onto the floor and the soldiers from behind them.
  SetCameraPosition(-4, 12, 22)
  SetCameraRotation(0.9659258, -0.2588190, 0, 0)
end
