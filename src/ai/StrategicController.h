#pragma once
// StrategicController: the strategic orders of the bot characters. Placeholder until the AI is
// built: assignments are not kept.

class Character;
class CommandPost;

class StrategicController {
 public:
  // Assigns a bot character to a command post.
  static void AssignToCP(Character* character, const CommandPost* post);
  // Where a bot spawns when it has no usable post: the first active post its team may spawn
  // at; null when none.
  static CommandPost* GetSpawnLocation(const Character* character);
};
