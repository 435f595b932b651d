-- The demo mission.
function ScriptPreInit()
  print("demo: pre-init")
end

function ScriptInit()
  print("demo: init")
end

function ScriptPostLoad()
  print("demo: post-load")
end
