// The soldier's weapons: one per class slot that names a weapon definition, built with the
// soldier; one aimer the soldier drives itself every turn; the weapon in use per channel and
// the channel the fire buttons ask for.

#include <algorithm>

#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/SoldierAnimator.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponDesc.h"

namespace {

bool ValidChannel(int channel) { return channel == 0 || channel == 1; }

}  // namespace

void EntitySoldier::BuildWeapons() {
  // The soldier sets his aimer's fire point and direction himself each turn; the shared
  // settings give its barrels and whether it fires.
  mAimer = new Aimer(mClass->GetAimerClass(), this, &GetMatrix());
  const int count = std::min(mClass->GetWeaponCount(), kWeaponSlots);
  for (int i = 0; i < count; ++i) {
    WeaponClass* definition = mClass->GetWeaponClass(i);
    if (definition == nullptr) continue;
    const int channel = mClass->GetWeaponSlotChannel(i);
    WeaponDesc desc;
    desc.owner = this;
    desc.aimer = mAimer;
    desc.trigger = ValidChannel(channel) ? &GetButton(channel).counter : nullptr;
    // The control after the two fire buttons, which the player's reload action presses: it
    // reloads a clip that is not yet empty.
    desc.reload = &GetButton(kButtonReload).counter;
    desc.ammunition = mClass->GetWeaponAmmo(i);
    mWeapons[i] = definition->Build(desc);
  }
  for (int channel = 0; channel < 2; ++channel) {
    mWeaponIndex[channel] = -1;
    for (int i = 0; i < count; ++i) {
      if (mWeapons[i] != nullptr && mClass->GetWeaponSlotChannel(i) == channel) {
        mWeaponIndex[channel] = i;
        break;
      }
    }
  }
  mWeaponChannel = 0;
  mCurWeapon = mWeaponIndex[0];
  if (mCurWeapon >= 0) mAimer->SetWeapon(mWeapons[mCurWeapon]);
}

void EntitySoldier::Init() {
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (Weapon* weapon = mWeapons[i]) weapon->Init();
  }
}

void EntitySoldier::DestroyWeapons() {
  for (Weapon*& weapon : mWeapons) {
    delete weapon;
    weapon = nullptr;
  }
  delete mAimer;
  mAimer = nullptr;
  mWeaponIndex[0] = mWeaponIndex[1] = mCurWeapon = -1;
}

int EntitySoldier::GetWeaponCount() const {
  return std::min(mClass->GetWeaponCount(), kWeaponSlots);
}

int EntitySoldier::GetWeaponIndex(int channel) const {
  return ValidChannel(channel) ? mWeaponIndex[channel] : -1;
}

Weapon* EntitySoldier::GetWeaponPtr(int index) const {
  return index >= 0 && index < kWeaponSlots ? mWeapons[index] : nullptr;
}

void EntitySoldier::SetWeaponIndex(int index, int channel) {
  if (!ValidChannel(channel)) return;
  mWeaponIndex[channel] = index >= 0 && index < kWeaponSlots ? index : -1;
  if (channel == mWeaponChannel) mCurWeapon = mWeaponIndex[channel];
}

void EntitySoldier::SelectChannelWeapons(bool select) {
  for (int index : mWeaponIndex) {
    Weapon* weapon = GetWeaponPtr(index);
    if (weapon == nullptr || weapon->IsSelected() == select) continue;
    if (select) {
      weapon->Select();
    } else {
      weapon->Deselect();
    }
  }
}

void EntitySoldier::SelectHandWeapon() {
  if (Weapon* current = GetWeaponPtr(mCurWeapon)) current->Deselect();
  mWeaponIndex[0] = -1;
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (mWeapons[i] != nullptr && mClass->GetWeaponSlotChannel(i) == 0) {
      mWeaponIndex[0] = i;
      break;
    }
  }
  mWeaponChannel = 0;
  mCurWeapon = mWeaponIndex[0];
  if (Weapon* weapon = GetWeaponPtr(mCurWeapon)) {
    weapon->Select();
    if (mAimer != nullptr) mAimer->SetWeapon(weapon);
  }
}

void EntitySoldier::UpdateWeaponChannel() {
  Weapon* primary = GetWeaponPtr(mWeaponIndex[0]);
  Weapon* secondary = GetWeaponPtr(mWeaponIndex[1]);
  // A secondary weapon busy firing or charging keeps its channel.
  int channel = -1;
  if (secondary != nullptr && secondary->GetState() >= Weapon::kFire1 &&
      secondary->GetState() <= Weapon::kCharge) {
    channel = 1;
  }
  const auto pulled = [](const Button& b) { return b.counter > 0 || b.counter == -1; };
  if (mRecoverTime <= 0.0f) {
    if (pulled(GetButton(1)) && channel == -1 && secondary != nullptr &&
        secondary->GetState() != Weapon::kEmpty) {
      channel = 1;
    }
    if (pulled(GetButton(0))) {
      if (channel == -1 && primary != nullptr && primary->GetState() != Weapon::kEmpty) {
        channel = 0;
      } else if (channel != -1 && channel != 0) {
        GetButton(0) = Button{};
      }
    }
  }
  // A channel in use, by a pull or a busy secondary weapon, holds the weapon-cycle switches.
  if (channel != -1) {
    SetSwitch(0.0f, 0);
    SetSwitch(0.0f, 1);
  }
  if (channel == -1) channel = 0;
  if (mWeaponIndex[channel] != mCurWeapon) {
    mWeaponChannel = channel;
    mCurWeapon = mWeaponIndex[channel];
    if (mAimer != nullptr) mAimer->SetWeapon(GetWeaponPtr(mCurWeapon));
  }
}

void EntitySoldier::CheckForZoom(float dt) {
  if (GetPlayerIndex() < 0) return;
  Weapon* weapon = GetWeaponInUse();
  if (weapon == nullptr || weapon->GetClass()->zoomLevels[1] <= 1.0f ||
      (mWeaponChannel == 0 && weapon->GetState() == Weapon::kReload)) {
    zoomed = false;
    return;
  }
  if (GetButton(kButtonZoom).counter == 1) {
    zoomed = weapon->CycleZoom(zoomed);
    mAnimator = nullptr;  // the zoomed stance takes a fresh animator
  }
  if (weapon->GetClass()->zoomRate != 0.0f) weapon->UpdateZoom(dt, GetAxis(kAxisForward));
}

void EntitySoldier::CycleWeapons() {
  const int count = GetWeaponCount();
  for (int channel = 0; channel < 2; ++channel) {
    const int start = mWeaponIndex[channel];
    const float value = GetSwitch(channel);
    if (start < 0 || GetWeaponPtr(start) == nullptr || value == 0.0f) continue;
    GameHooks::WeaponToolTip(channel);
    const int found = NextChannelSlot(start, value, count, [&](int i) {
      return mWeapons[i] != nullptr && mClass->GetWeaponSlotChannel(i) == channel;
    });
    if (found < 0) {
      // Only the local player who asked hears the refusal.
      if (GetJoystickIndex() >= 0) {
        const VekVector3 at = GetPosition();
        WeaponClass::sWeaponChangeUnableSound.Play(&at, nullptr, false, false);
      }
      continue;
    }
    Weapon* old = mWeapons[start];
    const bool wasSelected = old->IsSelected();
    if (wasSelected) old->Deselect();
    SetWeaponIndex(found, channel);
    if (wasSelected) mWeapons[found]->Select();
    if (channel == mWeaponChannel) {
      zoomed = false;
      if (mAimer != nullptr) mAimer->SetWeapon(mWeapons[found]);
    }
  }
}

bool EntitySoldier::Deflect(const VekVector3& direction, const VekVector3& position) {
  Weapon* weapon = GetWeaponInUse();
  if (weapon == nullptr || !weapon->Deflect(direction, position)) return false;
  if (mAnimator && mAnimator->IsOwnedBy(&mAnimView, 0)) mAnimator->SetDeflectDir(direction);
  return true;
}
