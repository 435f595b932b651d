#pragma once
// Trackable: the interface of every object a player's camera can follow (soldiers, vehicles,
// turrets, seats). It holds the link to the tracker record that follows it (null when none) and
// answers the cameras' questions: where the chase camera should be, its zoom and field of view,
// the icons it shows, and whether its body is drawn in a view. The record lets go when the object
// is destroyed, and a view whose chase or death camera shows it returns to an empty chase camera.

class CameraTrackSetting;
class Controllable;
class GameObject;
class Tracker;
class VekMatrix;

class Trackable {
 public:
  Trackable() = default;
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable();

  // The chase camera's matrix (in: last update's, out: the new one) after t seconds.
  virtual void SetupCameraTrackMatrix(VekMatrix&, float) const {}
  // The zoom of the weapon in use (starts from 1.0) and the field of view (starts from the
  // default) the camera eases toward.
  virtual void SetupCameraZoomFactor(float&) const {}
  virtual void SetupCameraFOV(float&) const {}
  // Bit 0: the followed soldier lives and carries a repair tool.
  virtual void SetupCameraIconVisibility(unsigned int&) const {}
  // The interpolated picture's camera, for parts that follow it between turns.
  virtual void SetupInterpolatedCameraTrackMatrix(VekMatrix&) const {}
  virtual GameObject* GetGameObject() { return nullptr; }
  virtual const GameObject* GetGameObject() const { return nullptr; }
  virtual Controllable* GetControllable() { return nullptr; }
  virtual const Controllable* GetControllable() const { return nullptr; }
  virtual const CameraTrackSetting* GetCameraTrackSettings() const { return nullptr; }
  // False when the view being drawn is the first-person view of the player (slot) that
  // controls the object: the body is hidden from its own eyes only.
  virtual bool RenderTrackable(unsigned int player) const;
  // In the displaying world, switches the first-person view of the player's local view.
  virtual void SetFirstPersonView(int player, bool on);
  // The first-person mode of the object's definition: 2 always, 1 never, other: the player's
  // wish decides.
  virtual int GetFirstPersonMode() const { return 0; }

  // The player's camera follows this object (Tracker::SetTrackable); a negative slot: nothing.
  void Track(int player);
  // The object dies: the player's view shows the death and the killer.
  void TrackDeath(int player, class Character* killer);
  Tracker* GetTracker() const { return mTracker; }
  // Seen in first person: the following record is in first person.
  bool IsFirstPersonView() const;

 private:
  friend class Tracker;
  Tracker* mTracker = nullptr;
};
