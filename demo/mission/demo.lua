-- The demo mission: a match of two sides of sixteen bots over three command posts. Each side
-- spawns at its own post. The posts' attack and defend values send the first side's bots at
-- the second side's lookout and the second side's at the other two, so they cross the field,
-- meet, fight and die, and come back with the spawn waves until one side has no
-- reinforcements left.
function ScriptPreInit()
  print("demo: pre-init")
  -- The pools are sized in ScriptInit: the mission's start gives the vehicle pools their
  -- default counts after this and before ScriptInit.
end

function ScriptInit()
  print("demo: init")
  -- Room for the hover vehicle floating on its pad and the walker standing beside it.
  SetMemoryPoolSize("EntityHover", 2 + 2)  -- and one more at each side's vehicle spawn
  AddWalkerType(2, 1)
  -- Room for the flyer standing landed in the vehicle area.
  SetMemoryPoolSize("EntityFlyer", 1 + 2 + 2)  -- and a transport and a fighter a side
  -- Room for the Gorvak standing in the vehicle area (the operator's droid has its own pool).
  AddWalkerType(0, 1)
  -- The demo's own classes: a soldier type derived from the "soldier" base, the posts.
  -- The sides are named first: the level's vehicle spawns pick their vehicles by side.
  SetTeamName(1, "tam")
  SetTeamName(2, "dru")
  SetTeamIcon(1, "tam_icon")
  SetTeamIcon(2, "dru_icon")
  -- Each side's view of the others, one way each: the two sides fight, the neutral team is
  -- left alone.
  SetTeamAsEnemy(1, 2)
  SetTeamAsEnemy(2, 1)
  SetTeamAsNeutral(1, 0)
  SetTeamAsNeutral(2, 0)
  ReadDataFile("demo\\demo.lvl")
  SetUnitCount(1, 16)
  SetUnitCount(2, 16)
  AddUnitClass(1, "demo_trooper", 16)
  AddUnitClass(2, "demo_grenadier", 16)
  -- A medic on each side: its bots hold posts as the others do and heal and resupply friends.
  AddUnitClass(1, "demo_tam_medic", 1)
  AddUnitClass(2, "demo_dru_medic", 1)
  -- The plain's grass and the tree crown beyond the floor: the world sub-level of the map's own
  -- level file, placed once the classes above are known.
  ReadDataFile("dmo\\dmo1.lvl", "dmo1_plain")
  -- The air: a dust haze over the plain and a cloud bank in the far western sky.
  ReadDataFile("dmo\\dmo1.lvl", "dmo1_air")
  -- The ground under it all: the terrain with its render patches and far terrain, the basin's
  -- water, the sky's dome, and the rocks and grass its foliage map plants (from the grass class
  -- read above). Read here, after the renderer's set-up, so its textures and device objects are
  -- made.
  ReadDataFile("demo\\ground.lvl")
  AddBleedThreshold(1, 0, 2.0)
  AddBleedThreshold(1, 100, 1.0)
  AddBleedThreshold(2, 0, 2.0)
  AddBleedThreshold(2, 100, 1.0)
  SetSpawnDelay(10, 0.25)
  -- The home posts hold out long against a crowd (the level's "demo_home_post" and lookout), so
  -- that a new player still has his side's post to spawn at while he reads the spawn screen and
  -- waits for his spawn: the matches are then won by the reinforcements more than by the posts.
  -- The first side has fewer of them, and stays above the 25 under which its bots no longer
  -- take vehicles, snipe or heal.
  SetReinforcementCount(1, 34)
  SetReinforcementCount(2, 40)
  -- The bots' skill out of 20 on medium: the first side 16, the second 14, so that the match is
  -- even. The sides are not alike: the second side's grenadiers throw blasts into the first
  -- side's crowd at its spawn points, 16 m from their own, and its two posts bleed the first
  -- side. The outcome moves in steps, not smoothly, with the skill: with the home posts as they
  -- are, the first side at 15 won about a third, at 16 with 40 reinforcements four in five, at
  -- 18 most of them. Easy gives the player's side more and the other far less, hard the
  -- other more.
  SetPlayerTeamDifficulty(16)
  SetEnemyTeamDifficulty(14)
  SetPlayerTeamDifficultyEasy(2)
  SetEnemyTeamDifficultyEasy(-10)
  SetEnemyTeamDifficultyMedium(0)
  SetEnemyTeamDifficultyHard(3)
  -- Falling leaves rustle where they come loose (the key names the falling leaves' slot).
  SetSoundEffect("leaf_glarfnsr", "demo_leaf_rustle")
  -- Ambient life: one kind of bird over the plain, one kind of fish in the basin.
  SetNumBirdTypes(1) SetBirdType(0, 0.6, "demo_bird")
  SetNumFishTypes(1) SetFishType(0, 0.8, "demo_fish")
  -- Whatever strays into the pit beyond the boundary's corner dies there.
  AddDeathRegion("deathpit")
  -- What each side is told to do.
  AddMissionObjective(1, "orange", "level.demo.objectives.tam")
  AddMissionObjective(2, "orange", "level.demo.objectives.dru")
  -- The camera stands on the plain west of the field, 14 m up, and looks east down its middle:
  -- over the floor and the soldiers placed on it to the three posts beyond, where the sides
  -- meet, with a band of sky above. This is what a player sees behind the spawn screen. It stays
  -- over 78 m from the posts: the bots a view sees within that reach (and any within 45 m of it)
  -- think every turn, and a camera that brought the fight at the posts nearer decided the match
  -- (the first side then lost every match in under a minute).
  SetCameraPosition(-52, 14, -2)
  SetCameraRotation(0.7045808, -0.0597151, -0.7045808, -0.0597151)
  -- The stored shots: the same view first (the mission turns the cameras to it after loading),
  -- then one over the middle post from the west, one onto the hill's east face from the
  -- north-east (the whole shoulder in the views' 48-degree lens), one onto the basin's water
  -- and both its banks from the north, one looking down 20 degrees onto the floor and the
  -- soldiers from behind them, and one from further back and lower, 11 degrees down: the floor,
  -- the soldiers, the crate and the panel with the grass beyond and a band of sky above, where
  -- the sun stands low ahead.
  AddCameraShot(0.7045808, -0.0597151, -0.7045808, -0.0597151, -52, 14, -2)
  AddCameraShot(0.6830127, -0.1830127, -0.6830127, -0.1830127, -24, 8, -4)
  AddCameraShot(0.9266217, -0.1137748, 0.3556967, 0.0436741, -57, 26.8, -35.6)
  AddCameraShot(0.9762960, -0.2164396, 0, 0, -110, 28.5, 183)
  AddCameraShot(0.9848078, -0.1736482, 0, 0, -4, 12, 22)
  AddCameraShot(0.9947898, -0.0957874, 0.0347388, 0.0033450, -5, 11, 40)
  -- Music: the stream of the two tunes; calm until the first side is down to 30 reinforcements,
  -- then tense (the second side's thresholds of 0 leave the stage to the first side's count).
  OpenAudioStream("sound\\demo_music.str", "demo_music")
  -- The wind's stream, on a slot of its own: the level's "soundstream" region plays it.
  OpenAudioStream("sound\\demo_music.str", "demo_wind")
  SetAmbientMusic(1, 34, "demo_music_calm", 0)
  SetAmbientMusic(1, 30, "demo_music_tense", 1)
  -- The first side attacks (the hints' default); a bleeding side hears of it every half minute.
  SetAttackingTeam(1)
  ScriptCB_SetBleedingRepeatTime(30)
  SetAmbientMusic(2, 0, "demo_music_calm", 0)
  SetAmbientMusic(2, 0, "demo_music_tense", 1)
end
