/*
 * Checks which class ids CoCreateInstance turns into objects, then drives the music performance
 * and loader objects directly on the stack. A long table of their calls has to return 0 and leave
 * the arguments alone, so the callers' variables are filled with marker values and compared after
 * each call. The exceptions are tested apart: the loader stores its search directory, and the
 * performance's Init creates a music object that holds on to the sound device it was given.
 */
#include "port/BXDirectMusic.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "port/BXDirectSound.h"
#include "port/BXSoundEffects.h"

namespace {

// The result code alone does not tell whether an object was made. The unknown class returns 0 just
// as the four real ones do, yet leaves a null pointer, while the EAX device returns -1 with a null
// pointer. That is why each case states the code and the object separately.
TEST(SoundClassFactory, SoundCoCreateInstanceByClass) {
  const _GUID unknown = {0x12345678, 0, 0, {}};
  struct Case {
    const char* name;
    _GUID classId;
    HRESULT result;
    bool made;
  } cases[] = {
      {"I3DL2 reverb", GUID_DSFX_STANDARD_I3DL2REVERB, 0, true},
      {"performance", CLSID_DirectMusicPerformance, 0, true},
      {"loader", CLSID_DirectMusicLoader, 0, true},
      {"graph", CLSID_DirectMusicGraph, 0, true},
      {"EAX device", CLSID_EAXDirectSound8, -1, false},
      {"unknown", unknown, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a non-null marker shows that a refused class has its out pointer cleared by
    // the call. Had it started as null, an untouched pointer would pass for a cleared one.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(c.classId, nullptr, 1, IID_IDirectSound8, &out), c.result);
    EXPECT_EQ(out != nullptr, c.made);
    if (out) static_cast<IUnknown*>(out)->Release();  // IUnknown is every object's only base
  }
  // The unknown class gave 0 in the table above, so the invalid-argument code here can come only
  // from the null out pointer, which therefore has to be tested even for an id that makes nothing.
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, 1, IID_IDirectSound8, nullptr), kBX_E_INVALIDARG);
}

// One set of variables serves the whole table. They are set once and not refilled between cases,
// so a call that writes to one of them fails its own case and those after it; the first name
// reported is the one to look at.
TEST(SoundMusic, SoundMusicCallsAcceptEverythingAndWriteNothing) {
  IDirectMusicPerformance8 performance;
  IDirectMusicLoader8 loader;
  const _GUID id = {1, 2, 3, {}};
  uint32_t u = 0xDEAD;
  int32_t i = 0x0BAD;
  int64_t t = 0x5EED;
  // Points at u, so that p has a known address to compare with and a write through it would show
  // up as a change of u.
  void* p = &u;
  uint16_t w = 0xBEEF;
  uint8_t b = 0x42;
  int16_t s = 0x1234;
  // These two are addresses of plain integers dressed up as interface pointers. They may be
  // compared but not dereferenced, which holds only as long as the calls ignore what they are
  // given.
  IDirectMusicGraph* graph = reinterpret_cast<IDirectMusicGraph*>(&u);
  IUnknown* object = reinterpret_cast<IUnknown*>(&i);
  struct Case {
    const char* name;
    // The lambdas capture by reference and run inside the loop below, so building the table calls
    // nothing, and each call sees the live variables that are checked right after it.
    std::function<HRESULT()> call;
  } cases[] = {
      {"PlaySegment", [&] { return performance.PlaySegment(nullptr, 0, 0, &p); }},
      {"Stop", [&] { return performance.Stop(nullptr, nullptr, 0, 0); }},
      {"GetSegmentState", [&] { return performance.GetSegmentState(&p, 0); }},
      {"SetPrepareTime", [&] { return performance.SetPrepareTime(5); }},
      {"GetPrepareTime", [&] { return performance.GetPrepareTime(&u); }},
      {"SetBumperLength", [&] { return performance.SetBumperLength(5); }},
      {"GetBumperLength", [&] { return performance.GetBumperLength(&u); }},
      {"SendPMsg", [&] { return performance.SendPMsg(p); }},
      {"MusicToReferenceTime", [&] { return performance.MusicToReferenceTime(1, &t); }},
      {"ReferenceToMusicTime", [&] { return performance.ReferenceToMusicTime(1, &i); }},
      {"IsPlaying", [&] { return performance.IsPlaying(nullptr, nullptr); }},
      {"GetTime", [&] { return performance.GetTime(&t, &i); }},
      {"AllocPMsg", [&] { return performance.AllocPMsg(16, &p); }},
      {"FreePMsg", [&] { return performance.FreePMsg(p); }},
      {"GetGraph", [&] { return performance.GetGraph(&graph); }},
      {"SetGraph", [&] { return performance.SetGraph(nullptr); }},
      {"SetNotificationHandle", [&] { return performance.SetNotificationHandle(nullptr, 0); }},
      {"GetNotificationPMsg", [&] { return performance.GetNotificationPMsg(&p); }},
      {"AddNotificationType", [&] { return performance.AddNotificationType(id); }},
      {"RemoveNotificationType", [&] { return performance.RemoveNotificationType(id); }},
      {"AddPort", [&] { return performance.AddPort(nullptr); }},
      {"RemovePort", [&] { return performance.RemovePort(nullptr); }},
      {"AssignPChannelBlock", [&] { return performance.AssignPChannelBlock(0, nullptr, 0); }},
      {"AssignPChannel", [&] { return performance.AssignPChannel(0, nullptr, 0, 0); }},
      {"PChannelInfo", [&] { return performance.PChannelInfo(0, &object, &u, &u); }},
      {"DownloadInstrument",
       [&] { return performance.DownloadInstrument(nullptr, 0, &object, p, 0, &object, &u, &u); }},
      {"Invalidate", [&] { return performance.Invalidate(0, 0); }},
      {"GetParam", [&] { return performance.GetParam(id, 0, 0, 0, &i, p); }},
      {"SetParam", [&] { return performance.SetParam(id, 0, 0, 0, p); }},
      {"GetGlobalParam", [&] { return performance.GetGlobalParam(id, p, 4); }},
      {"SetGlobalParam", [&] { return performance.SetGlobalParam(id, p, 4); }},
      {"GetLatencyTime", [&] { return performance.GetLatencyTime(&t); }},
      {"GetQueueTime", [&] { return performance.GetQueueTime(&t); }},
      {"AdjustTime", [&] { return performance.AdjustTime(1); }},
      {"CloseDown", [&] { return performance.CloseDown(); }},
      {"GetResolvedTime", [&] { return performance.GetResolvedTime(0, &t, 0); }},
      {"MIDIToMusic", [&] { return performance.MIDIToMusic(60, p, 0, 0, &w); }},
      {"MusicToMIDI", [&] { return performance.MusicToMIDI(1, p, 0, 0, &b); }},
      {"TimeToRhythm", [&] { return performance.TimeToRhythm(0, p, &w, &b, &b, &s); }},
      {"RhythmToTime", [&] { return performance.RhythmToTime(0, 0, 0, 0, p, &i); }},
      {"performance QueryInterface", [&] { return performance.QueryInterface(id, &p); }},
      {"GetObject", [&] { return loader.GetObject(p, id, &p); }},
      {"SetObject", [&] { return loader.SetObject(p); }},
      {"ScanDirectory", [&] { return loader.ScanDirectory(id, u"*", u"x"); }},
      {"CacheObject", [&] { return loader.CacheObject(nullptr); }},
      {"ReleaseObject", [&] { return loader.ReleaseObject(nullptr); }},
      {"ClearCache", [&] { return loader.ClearCache(id); }},
      {"EnableCache", [&] { return loader.EnableCache(id, 1); }},
      {"EnumObject", [&] { return loader.EnumObject(id, 0, p); }},
      {"loader QueryInterface", [&] { return loader.QueryInterface(id, &p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(u, 0xDEADu);
    EXPECT_EQ(i, 0x0BAD);
    EXPECT_EQ(t, 0x5EED);
    EXPECT_EQ(p, static_cast<void*>(&u));
    EXPECT_EQ(w, 0xBEEF);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(graph, reinterpret_cast<IDirectMusicGraph*>(&u));
    EXPECT_EQ(object, reinterpret_cast<IUnknown*>(&i));
  }
}

TEST(SoundMusic, SoundLoaderKeepsItsSearchDirectory) {
  IDirectMusicLoader8 loader;
  EXPECT_EQ(loader.SetSearchDirectory(GUID{}, u"Data/_LVL_PC/music", 0), 0);
  EXPECT_EQ(std::u16string(loader.mSearchDirectory), u"Data/_LVL_PC/music");
  // A directory longer than the room is cut and still terminated.
  std::u16string longer(700, u'a');
  // Of the 700 characters 511 remain, followed by the terminator; comparing through a u16string
  // also proves that the terminator is there, since the string is read up to it.
  loader.SetSearchDirectory(GUID{}, longer.c_str(), 0);
  EXPECT_EQ(std::u16string(loader.mSearchDirectory), std::u16string(511, u'a'));
  // A null path empties the directory. The 511 characters stored just before make sure that this
  // is not merely the initial state.
  loader.SetSearchDirectory(GUID{}, nullptr, 0);
  EXPECT_EQ(loader.mSearchDirectory[0], 0);
}

TEST(SoundMusic, SoundPerformanceInitHoldsTheSoundDevice) {
  IDirectMusicPerformance8 performance;
  auto* sound = reinterpret_cast<IDirectSound8*>(&performance);  // only held, never used
  IDirectMusic* music = nullptr;
  ASSERT_EQ(performance.Init(&music, sound, nullptr), 0);
  ASSERT_NE(music, nullptr);
  // Init hands the object out through the IDirectMusic base, so only the dynamic_cast shows that
  // the derived class was created.
  EXPECT_NE(dynamic_cast<IDirectMusic8*>(music), nullptr);
  EXPECT_EQ(music->mDirectSound, sound);
  // A count of 1 means that the caller holds the sole reference, and the Release that follows
  // gives it up.
  EXPECT_EQ(music->RefCount(), 1u);
  music->Release();
  EXPECT_EQ(performance.Init(nullptr, sound, nullptr), 0);  // made and dropped
}

}  // namespace
