#pragma once
// StrategicController: the static strategy of the bots. It picks the command post each AI
// character works for, at random weighted by the posts' strategic values, and gives it a Defend
// command for that post (the command replaces the bot's queue). The assignment is kept by the
// character. Nothing is decided in a network client's world.

#include <cstdint>

class Character;
class CommandPost;
class Controllable;
class Team;

class StrategicController {
 public:
  // The weight of a post for a team number.
  static float sGetImportance(const CommandPost* post, int team);
  // A post for the character (null when none); exclude: leave out the excluded post.
  static const CommandPost* sGenerateCP(Character* character, bool exclude,
                                        const CommandPost* excluded);
  static void sAssignCommon(Character* character, bool exclude, const CommandPost* excluded);
  static void Assign(Character* character, bool exclude = false,
                     const CommandPost* excluded = nullptr);
  // Gives the character the defend command for the post.
  static void AssignToCP(Character* character, const CommandPost* post);
  // The defend command for the character's current assignment, again.
  static void ReIssueCmd(Character* character);
  // Every bot of the team assigned to the post picks again.
  static void Reassign(const CommandPost* post, const Team* team);
  // Reassign for teams 1 to 7.
  static void RemoveCP(const CommandPost* post);
  // Up to 5 nearby friendly ground units of the team are sent to the post.
  static void AssignNearbyToCP(const CommandPost* post, const Team* team);
  static void AddCP(const CommandPost*) {}
  // A post the character's team may spawn at, drawn uniformly; null when none.
  static CommandPost* GetSpawnLocation(const Character* character);

  // The controllable the character acts through: remote, else vehicle seat, else unit.
  static Controllable* CurrentControllable(const Character* character);
};
