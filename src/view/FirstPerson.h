#pragma once
// FirstPerson: the first-person views of the local players (view 0 and 1). Placeholder until the
// cameras are built: it keeps the table of first-person model names and which views are on;
// the models, cameras and aimers of the view are not built (set-up logs once that they are
// missing).

class Aimer;
class Controllable;
class VekMatrix;

class FirstPerson {
 public:
  static constexpr int kViews = 2;
  static constexpr int kMaxGeometry = 32;

  // Clears the model table and switches both views off.
  static void PreInit();
  static void Init();
  static void Deinit();
  // Switches a view's first person on or off (views outside 0..1 are ignored).
  static void Activate(unsigned int view, bool on);
  static bool IsActive(unsigned int view);
  // The view's object: its kind (1 a controllable), a first-person model id (-2: none), the
  // controllable and its aimer.
  static void Update(unsigned int view, int objectType, int id, Controllable* controllable,
                     Aimer* aimer);
  static void UpdateCamera(unsigned int view, VekMatrix& camera);
  static void UpdateAimer(unsigned int view, const VekMatrix& camera);
  // The id of a first-person model by name (registered on first use); -1 when the table is full.
  static int AddGeometry(const char* name);
};
