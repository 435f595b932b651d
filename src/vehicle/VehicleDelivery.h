#pragma once
// VehicleDelivery: connects the vehicle spawn points to the real flyers and carriers. A pad's
// flyer flies itself in; any other pad vehicle hangs under its side's carrier, which lands it,
// lets go and leaves. The spawn points learn the landing figures of a flyer definition from here
// (time, descent speed, landed height and the slowest cruise, which a delivery flies at).
class VehicleDelivery {
 public:
  // Installs the spawn points' delivery calls (the program does at start; tests that deliver
  // with real flyers do too). Harmless to repeat.
  static void Install();
};
