/*
 * Builds the chat typing line from a bar, a prompt and a text line held in one group. The
 * constructor hooks the group into the screen with its parts hidden, and Init later adds the
 * texture, fonts and prompt text. The static functions work through sInstance and do nothing while
 * there is none.
 */
#include "ui/ChatMessageDisplay.h"

#include "core/VekHash.h"
#include "ui/detail/HudGroupFade.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceScreen.h"

ChatMessageDisplay::ChatMessageDisplay() {
  mGroup.SetPosition(0.0f, -15.0f, 0.0f);
  mBar.mVisible = false;
  mBar.SetPosition(0.0f, -18.0f);
  mBar.mColor = VuvColor(255, 255, 255, 160);
  for (VuvTextElement* text : {&mLine, &mPrompt}) {
    text->SetIntercharacterSpacing(0);
    text->mTextStyle = 1;
    text->mVisible = false;
  }
  mPrompt.SetPosition(2.0f, -15.0f);
  mPrompt.mColor = VuvColor::YELLOW;
  mGroup.AddElement(&mBar);
  mGroup.AddElement(&mPrompt);
  mGroup.AddElement(&mLine);
  // On view 0's screen, which the next mission forgets wholesale should this state end without
  // its teardown; the full screen outlives states and would keep a group of a dead heap.
  VuvInterfaceScreen::AddInterfaceElement(0, &mGroup, 0.0f, 0.0f, true);
}

ChatMessageDisplay::~ChatMessageDisplay() {
  // The group and its elements are members, so the screen and the group must let go of them before
  // their storage goes.
  VuvInterfaceScreen::RemoveInterfaceElement(0, &mGroup);
  mGroup.RemoveAllElements();
}

void ChatMessageDisplay::Init() {
  ChatMessageDisplay* display = sInstance;
  if (display == nullptr) return;
  display->mBar.SetTexture(VekHash("tooltip_bg").Get());
  float w = 1.0f, h = 1.0f, x = 0.0f, y = 0.0f;
  VuvInterfaceScreen::s_screenFull.GetSafeZone(w, h, x, y);
  // The bar is as wide as the safe zone and a twentieth of its height: with w and h at 1, a 640 by
  // 480 screen gives 640 by 24.
  display->mBar.SetRect(w * float(VuvInterfaceScreen::GetScreenWidth()),
                        0.05f * h * float(VuvInterfaceScreen::GetScreenHeight()), 0, 0);
  display->mLine.SetFont("gamefont_small");
  display->mPrompt.SetFont("gamefont_small");
  display->mLine.SetPosition(LocalizeDB::GetLanguageID() == 0 ? 50.0f : 100.0f, -15.0f);
  display->mPrompt.mColor = VuvColor::YELLOW;
  const uint16_t* prompt = LocalizeDB::Find(kPromptKey, true);
  // A prompt missing from the language data shows as empty text rather than passing a null pointer
  // on.
  display->mPrompt.SetText(prompt ? prompt : hud_detail::kEmptyText);
}

void ChatMessageDisplay::Show() {
  if (sInstance) sInstance->Activate(HudTask::kChat);
}

void ChatMessageDisplay::Show(bool on) {
  ChatMessageDisplay* display = sInstance;
  if (display == nullptr) return;
  display->mGroup.mVisible = display->mBar.mVisible = display->mPrompt.mVisible = display->mLine.mVisible = on;
  // The typed text is dropped on hiding, so the next Show(true) starts with an empty line.
  if (!on) display->mLine.SetText(hud_detail::kEmptyText);
}

void ChatMessageDisplay::Show(bool on, int chatMode) {
  Show(on);
  if (!on || sInstance == nullptr) return;
  // Any mode other than 2 gives yellow. AddMessage can later recolour the line, but leaves the
  // prompt as set here.
  const VuvColor colour = chatMode == 2 ? VuvColor::GREEN : VuvColor::YELLOW;
  sInstance->mPrompt.mColor = colour;
  sInstance->mLine.mColor = colour;
}

void ChatMessageDisplay::AddMessage(const uint16_t* text, VuvColor colour) {
  if (sInstance == nullptr) return;
  sInstance->mLine.mColor = colour;
  sInstance->mLine.SetText(text ? text : hud_detail::kEmptyText);
}

bool ChatMessageDisplay::Update(float) {
  // Only the group's flag is raised here; the bar, prompt and line keep the flags Show gave them.
  mGroup.mVisible = true;
  return true;
}
