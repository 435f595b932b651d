#pragma once
// StrategicController: the strategic orders of the bot characters. Placeholder until the AI is
// built: assignments are not kept.

class Character;
class CommandPost;

class StrategicController {
 public:
  // Assigns a bot character to a command post.
  static void AssignToCP(Character* character, const CommandPost* post);
};
