-- The demo mission: two sides, one of which has no reinforcements left, so the match ends
-- by its own rule a short while after it starts.
function ScriptPreInit()
  print("demo: pre-init")
end

function ScriptInit()
  print("demo: init")
  -- The demo's own classes: a soldier type derived from the "soldier" base.
  ReadDataFile("demo\\demo.lvl")
  SetReinforcementCount(1, 100)
  SetReinforcementCount(2, 0)
end
