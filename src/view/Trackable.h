#pragma once
// Trackable: the camera-target mix-in of objects a player's camera can follow (soldiers, seats,
// turrets). It holds the link to the tracker that follows it (null when none); the tracker
// lets go when the object is destroyed. The object answers the first-person mode of its
// controllable's definition (2 forced on, 1 forced off, other: the tracker's flag decides).

class Tracker;

class Trackable {
 public:
  Trackable() = default;
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;
  virtual ~Trackable();

  // The player's camera follows this object (a player slot without a tracker: nothing).
  void Track(int player);
  Tracker* GetTracker() const { return mTracker; }
  virtual int GetFirstPersonMode() const { return 0; }
  // Seen in first person: forced by the mode, else the tracker's flag; off without a tracker.
  bool IsFirstPersonView() const;
  // False when the object is seen in first person (the viewport test comes with the cameras).
  virtual bool RenderTrackable(unsigned int player) const;

 private:
  friend class Tracker;
  Tracker* mTracker = nullptr;
};
