// The VST 2.4 records and codes that the hosts in the other tests never exercise (time information,
// events, speakers, pins, preset records) pinned to the values that the 2.4 binary interface fixes
// on x86-64. A layer that got one wrong would still pass every load-and-process test.

#include <gtest/gtest.h>

#include <cstddef>

namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffectx.h>
#include <pluginterfaces/vst2.x/vstfxstore.h>
} // namespace Vst2

#if !(defined(__x86_64__) || defined(_M_X64))
#error "These offsets are those of x86-64"
#endif

namespace
{
// One layout check. It holds the label printed when the check fails, the offset or size the
// compiler gives for the record as the headers declare it, and the value the 2.4 interface fixes
// on x86-64.
struct Field
{
    // Either "Record::member" or "sizeof Record", built by the macros below from the tokens passed
    // in.
    const char* name;
    std::size_t actual;
    std::size_t expected;
};

// Stringises the record and member into the label and takes the offset inside Vst2, where the
// headers' declarations live. The member may be a dotted path into nested members, as the preset
// checks use for content.data.size.
#define SKARVEL_FIELD(Record, member, offset)                                                                \
    Field                                                                                                    \
    {                                                                                                        \
#Record "::" #member, offsetof(Vst2::Record, member), offset                                         \
    }
// Checks the whole record, trailing padding included, because that size is the stride of an array
// of such records on both sides of the interface.
#define SKARVEL_SIZE(Record, size)                                                                           \
    Field                                                                                                    \
    {                                                                                                        \
        "sizeof " #Record, sizeof (Vst2::Record), size                                                       \
    }

// Checks every row with a non-fatal EXPECT_EQ, so one run reports all wrong offsets of a record
// instead of stopping at the first. Each failure is tagged with its label.
void expectAll (std::initializer_list<Field> fields)
{
    for (const auto& field : fields)
        EXPECT_EQ (field.actual, field.expected) << field.name;
}

// One constant check. Both values are widened to long long, so enumerators of different
// enumeration types, and negative ones such as -2, all compare against a single literal type.
struct Code
{
    const char* name;
    long long actual;
    long long expected;
};

// The name is stringised for the label and looked up inside Vst2. The cast lets enumerators of
// different enumeration types share one row type.
#define SKARVEL_CODE(name, value)                                                                            \
    Code                                                                                                     \
    {                                                                                                        \
#name, static_cast < long long>(Vst2::name), value                                                   \
    }

// Works like the layout overload: every constant is checked and a failure names the constant.
void expectAll (std::initializer_list<Code> codes)
{
    for (const auto& code : codes)
        EXPECT_EQ (code.actual, code.expected) << code.name;
}
} // namespace

// Offsets 8 bytes apart, from dispatcher to getParameter and from processReplacing to
// processDoubleReplacing, fit 8-byte pointers on x86-64. The counts from numPrograms to numOutputs
// step by 4, so each is a 32-bit field.
TEST (Vst2Layout, EffectRecordAndEditorRectangle)
{
    // Worked size: future starts at 136 and the record ends at 192, which leaves 56 bytes for it.
    // ERect's four members step by 2 over 8 bytes, so each is 16 bits wide.
    expectAll ({SKARVEL_SIZE (AEffect, 192),
                SKARVEL_FIELD (AEffect, magic, 0),
                SKARVEL_FIELD (AEffect, dispatcher, 8),
                SKARVEL_FIELD (AEffect, process, 16),
                SKARVEL_FIELD (AEffect, setParameter, 24),
                SKARVEL_FIELD (AEffect, getParameter, 32),
                SKARVEL_FIELD (AEffect, numPrograms, 40),
                SKARVEL_FIELD (AEffect, numParams, 44),
                SKARVEL_FIELD (AEffect, numInputs, 48),
                SKARVEL_FIELD (AEffect, numOutputs, 52),
                SKARVEL_FIELD (AEffect, flags, 56),
                SKARVEL_FIELD (AEffect, resvd1, 64),
                SKARVEL_FIELD (AEffect, resvd2, 72),
                SKARVEL_FIELD (AEffect, initialDelay, 80),
                SKARVEL_FIELD (AEffect, realQualities, 84),
                SKARVEL_FIELD (AEffect, offQualities, 88),
                SKARVEL_FIELD (AEffect, ioRatio, 92),
                SKARVEL_FIELD (AEffect, object, 96),
                SKARVEL_FIELD (AEffect, user, 104),
                SKARVEL_FIELD (AEffect, uniqueID, 112),
                SKARVEL_FIELD (AEffect, version, 116),
                SKARVEL_FIELD (AEffect, processReplacing, 120),
                SKARVEL_FIELD (AEffect, processDoubleReplacing, 128),
                SKARVEL_FIELD (AEffect, future, 136),
                SKARVEL_SIZE (ERect, 8),
                SKARVEL_FIELD (ERect, top, 0),
                SKARVEL_FIELD (ERect, left, 2),
                SKARVEL_FIELD (ERect, bottom, 4),
                SKARVEL_FIELD (ERect, right, 6)});

    // Both constants are compared unqualified in a test outside Vst2. They can only be found there
    // as preprocessor macros, which the namespace around the includes does not enclose.
    EXPECT_EQ (kEffectMagic, 0x56737450); // 'VstP'
    // Pins the version constant of the 2.4 interface that these offsets belong to.
    EXPECT_EQ (kVstVersion, 2400);
}

// Eight 8-byte fields fill offsets 0 to 56 and six 4-byte fields fill 64 to 84. Since 84 + 4 = 88
// is the whole size, the record has no tail padding.
TEST (Vst2Layout, TimeInformation)
{
    expectAll ({SKARVEL_SIZE (VstTimeInfo, 88), SKARVEL_FIELD (VstTimeInfo, samplePos, 0),
                SKARVEL_FIELD (VstTimeInfo, sampleRate, 8), SKARVEL_FIELD (VstTimeInfo, nanoSeconds, 16),
                SKARVEL_FIELD (VstTimeInfo, ppqPos, 24), SKARVEL_FIELD (VstTimeInfo, tempo, 32),
                SKARVEL_FIELD (VstTimeInfo, barStartPos, 40), SKARVEL_FIELD (VstTimeInfo, cycleStartPos, 48),
                SKARVEL_FIELD (VstTimeInfo, cycleEndPos, 56),
                SKARVEL_FIELD (VstTimeInfo, timeSigNumerator, 64),
                SKARVEL_FIELD (VstTimeInfo, timeSigDenominator, 68),
                SKARVEL_FIELD (VstTimeInfo, smpteOffset, 72), SKARVEL_FIELD (VstTimeInfo, smpteFrameRate, 76),
                SKARVEL_FIELD (VstTimeInfo, samplesToNextClock, 80), SKARVEL_FIELD (VstTimeInfo, flags, 84)});

    // Transport and validity flags are single bits that a host ORs into flags, and 16 and 32 are
    // not among them. The SMPTE rates are plain enumerators, 0 to 7 and 10 to 13, not bits.
    expectAll ({SKARVEL_CODE (kVstTransportChanged, 1),     SKARVEL_CODE (kVstTransportPlaying, 2),
                SKARVEL_CODE (kVstTransportCycleActive, 4), SKARVEL_CODE (kVstTransportRecording, 8),
                SKARVEL_CODE (kVstAutomationWriting, 64),   SKARVEL_CODE (kVstAutomationReading, 128),
                SKARVEL_CODE (kVstNanosValid, 256),         SKARVEL_CODE (kVstPpqPosValid, 512),
                SKARVEL_CODE (kVstTempoValid, 1024),        SKARVEL_CODE (kVstBarsValid, 2048),
                SKARVEL_CODE (kVstCyclePosValid, 4096),     SKARVEL_CODE (kVstTimeSigValid, 8192),
                SKARVEL_CODE (kVstSmpteValid, 16384),       SKARVEL_CODE (kVstClockValid, 32768),
                SKARVEL_CODE (kVstSmpte24fps, 0),           SKARVEL_CODE (kVstSmpte25fps, 1),
                SKARVEL_CODE (kVstSmpte2997fps, 2),         SKARVEL_CODE (kVstSmpte30fps, 3),
                SKARVEL_CODE (kVstSmpte2997dfps, 4),        SKARVEL_CODE (kVstSmpte30dfps, 5),
                SKARVEL_CODE (kVstSmpteFilm16mm, 6),        SKARVEL_CODE (kVstSmpteFilm35mm, 7),
                SKARVEL_CODE (kVstSmpte239fps, 10),         SKARVEL_CODE (kVstSmpte249fps, 11),
                SKARVEL_CODE (kVstSmpte599fps, 12),         SKARVEL_CODE (kVstSmpte60fps, 13)});
}

// Every event record shares its first 16 bytes (type, byteSize, deltaFrames, flags). Either kind
// can therefore be read through a VstEvent pointer as far as its type before it is cast.
TEST (Vst2Layout, Events)
{
    // VstEvents puts events at 16 in a 32-byte record, which leaves room for two 8-byte pointers
    // in the declared array. VstMidiEvent packs 4 bytes of MIDI data at 24 and single bytes at 29
    // to 31, filling 32 exactly. The sysex record puts pointer-sized fields at 24, 32 and 40, for
    // 48 bytes.
    expectAll ({SKARVEL_SIZE (VstEvent, 32),
                SKARVEL_FIELD (VstEvent, type, 0),
                SKARVEL_FIELD (VstEvent, byteSize, 4),
                SKARVEL_FIELD (VstEvent, deltaFrames, 8),
                SKARVEL_FIELD (VstEvent, flags, 12),
                SKARVEL_FIELD (VstEvent, data, 16),
                SKARVEL_SIZE (VstEvents, 32),
                SKARVEL_FIELD (VstEvents, numEvents, 0),
                SKARVEL_FIELD (VstEvents, reserved, 8),
                SKARVEL_FIELD (VstEvents, events, 16),
                SKARVEL_SIZE (VstMidiEvent, 32),
                SKARVEL_FIELD (VstMidiEvent, type, 0),
                SKARVEL_FIELD (VstMidiEvent, byteSize, 4),
                SKARVEL_FIELD (VstMidiEvent, deltaFrames, 8),
                SKARVEL_FIELD (VstMidiEvent, flags, 12),
                SKARVEL_FIELD (VstMidiEvent, noteLength, 16),
                SKARVEL_FIELD (VstMidiEvent, noteOffset, 20),
                SKARVEL_FIELD (VstMidiEvent, midiData, 24),
                SKARVEL_FIELD (VstMidiEvent, detune, 28),
                SKARVEL_FIELD (VstMidiEvent, noteOffVelocity, 29),
                SKARVEL_FIELD (VstMidiEvent, reserved1, 30),
                SKARVEL_FIELD (VstMidiEvent, reserved2, 31),
                SKARVEL_SIZE (VstMidiSysexEvent, 48),
                SKARVEL_FIELD (VstMidiSysexEvent, type, 0),
                SKARVEL_FIELD (VstMidiSysexEvent, byteSize, 4),
                SKARVEL_FIELD (VstMidiSysexEvent, deltaFrames, 8),
                SKARVEL_FIELD (VstMidiSysexEvent, flags, 12),
                SKARVEL_FIELD (VstMidiSysexEvent, dumpBytes, 16),
                SKARVEL_FIELD (VstMidiSysexEvent, resvd1, 24),
                SKARVEL_FIELD (VstMidiSysexEvent, sysexDump, 32),
                SKARVEL_FIELD (VstMidiSysexEvent, resvd2, 40)});

    // The values of each event's type field that say which record it is.
    expectAll ({SKARVEL_CODE (kVstMidiType, 1), SKARVEL_CODE (kVstSysExType, 6)});
}

// Worked size: speakers starts at 8 in a 904-byte arrangement, and 904 - 8 = 896 = 8 × 112, so the
// array holds eight 112-byte speaker records. A speaker record has four 4-byte fields, a 64-byte
// name from 16 to 80, type at 80 and 28 bytes of future. A pin record has a 64-byte label, flags,
// arrangementType, an 8-byte shortLabel and 48 bytes of future.
TEST (Vst2Layout, SpeakersAndPins)
{
    expectAll (
        {SKARVEL_SIZE (VstSpeakerProperties, 112), SKARVEL_FIELD (VstSpeakerProperties, azimuth, 0),
         SKARVEL_FIELD (VstSpeakerProperties, elevation, 4), SKARVEL_FIELD (VstSpeakerProperties, radius, 8),
         SKARVEL_FIELD (VstSpeakerProperties, reserved, 12), SKARVEL_FIELD (VstSpeakerProperties, name, 16),
         SKARVEL_FIELD (VstSpeakerProperties, type, 80), SKARVEL_FIELD (VstSpeakerProperties, future, 84),
         SKARVEL_SIZE (VstSpeakerArrangement, 904), SKARVEL_FIELD (VstSpeakerArrangement, type, 0),
         SKARVEL_FIELD (VstSpeakerArrangement, numChannels, 4),
         SKARVEL_FIELD (VstSpeakerArrangement, speakers, 8), SKARVEL_SIZE (VstPinProperties, 128),
         SKARVEL_FIELD (VstPinProperties, label, 0), SKARVEL_FIELD (VstPinProperties, flags, 64),
         SKARVEL_FIELD (VstPinProperties, arrangementType, 68),
         SKARVEL_FIELD (VstPinProperties, shortLabel, 72), SKARVEL_FIELD (VstPinProperties, future, 80)});

    // Pin flags are bits and speaker types run from 1 to 19 without gaps. Arrangement codes are
    // plain values, with -2 and -1 below mono at 0, and only some of them are pinned here.
    expectAll ({SKARVEL_CODE (kVstPinIsActive, 1),
                SKARVEL_CODE (kVstPinIsStereo, 2),
                SKARVEL_CODE (kVstPinUseSpeaker, 4),
                SKARVEL_CODE (kSpeakerL, 1),
                SKARVEL_CODE (kSpeakerR, 2),
                SKARVEL_CODE (kSpeakerC, 3),
                SKARVEL_CODE (kSpeakerLfe, 4),
                SKARVEL_CODE (kSpeakerLs, 5),
                SKARVEL_CODE (kSpeakerRs, 6),
                SKARVEL_CODE (kSpeakerLc, 7),
                SKARVEL_CODE (kSpeakerRc, 8),
                SKARVEL_CODE (kSpeakerS, 9),
                SKARVEL_CODE (kSpeakerSl, 10),
                SKARVEL_CODE (kSpeakerSr, 11),
                SKARVEL_CODE (kSpeakerTm, 12),
                SKARVEL_CODE (kSpeakerTfl, 13),
                SKARVEL_CODE (kSpeakerTfc, 14),
                SKARVEL_CODE (kSpeakerTfr, 15),
                SKARVEL_CODE (kSpeakerTrl, 16),
                SKARVEL_CODE (kSpeakerTrc, 17),
                SKARVEL_CODE (kSpeakerTrr, 18),
                SKARVEL_CODE (kSpeakerLfe2, 19),
                SKARVEL_CODE (kSpeakerArrUserDefined, -2),
                SKARVEL_CODE (kSpeakerArrEmpty, -1),
                SKARVEL_CODE (kSpeakerArrMono, 0),
                SKARVEL_CODE (kSpeakerArrStereo, 1),
                SKARVEL_CODE (kSpeakerArrStereoCLfe, 5),
                SKARVEL_CODE (kSpeakerArr30Cine, 6),
                SKARVEL_CODE (kSpeakerArr40Music, 11),
                SKARVEL_CODE (kSpeakerArr50, 14),
                SKARVEL_CODE (kSpeakerArr51, 15),
                SKARVEL_CODE (kSpeakerArr61Music, 19),
                SKARVEL_CODE (kSpeakerArr71Cine, 22),
                SKARVEL_CODE (kSpeakerArr71Music, 23),
                SKARVEL_CODE (kSpeakerArr81Music, 27),
                SKARVEL_CODE (kSpeakerArr102, 28)});
}

// content is a union. params and data.size share offset 56 in a program and 156 in a bank, and
// chunk follows its 4-byte size at 60 and 160. prgName spans 28 bytes and the bank's future spans
// 128.
TEST (Vst2Layout, PresetRecords)
{
    // JUCE writes the first 160 bytes of a bank, up to and including the chunk size.
    expectAll ({SKARVEL_FIELD (fxProgram, chunkMagic, 0),
                SKARVEL_FIELD (fxProgram, byteSize, 4),
                SKARVEL_FIELD (fxProgram, fxMagic, 8),
                SKARVEL_FIELD (fxProgram, version, 12),
                SKARVEL_FIELD (fxProgram, fxID, 16),
                SKARVEL_FIELD (fxProgram, fxVersion, 20),
                SKARVEL_FIELD (fxProgram, numParams, 24),
                SKARVEL_FIELD (fxProgram, prgName, 28),
                SKARVEL_FIELD (fxProgram, content.params, 56),
                SKARVEL_FIELD (fxProgram, content.data.size, 56),
                SKARVEL_FIELD (fxProgram, content.data.chunk, 60),
                SKARVEL_FIELD (fxBank, chunkMagic, 0),
                SKARVEL_FIELD (fxBank, byteSize, 4),
                SKARVEL_FIELD (fxBank, fxMagic, 8),
                SKARVEL_FIELD (fxBank, version, 12),
                SKARVEL_FIELD (fxBank, fxID, 16),
                SKARVEL_FIELD (fxBank, fxVersion, 20),
                SKARVEL_FIELD (fxBank, numPrograms, 24),
                SKARVEL_FIELD (fxBank, future, 28),
                SKARVEL_FIELD (fxBank, content.programs, 156),
                SKARVEL_FIELD (fxBank, content.data.size, 156),
                SKARVEL_FIELD (fxBank, content.data.chunk, 160)});
}

// eff codes go to the plug-in's dispatcher and audioMaster codes to the host's callback. Both
// numberings start at 0, so the two ranges overlap and only the direction of the call tells them
// apart.
TEST (Vst2Layout, OpcodesThatOnlySomeHostsSend)
{
    // The effFlags values are single bits ORed into AEffect::flags, while the category and
    // precision codes are plain values.
    expectAll ({SKARVEL_CODE (effOpen, 0),
                SKARVEL_CODE (effSetSampleRate, 10),
                SKARVEL_CODE (effEditGetRect, 13),
                SKARVEL_CODE (effGetChunk, 23),
                SKARVEL_CODE (effSetChunk, 24),
                SKARVEL_CODE (effProcessEvents, 25),
                SKARVEL_CODE (effGetInputProperties, 33),
                SKARVEL_CODE (effGetPlugCategory, 35),
                SKARVEL_CODE (effSetSpeakerArrangement, 42),
                SKARVEL_CODE (effSetBypass, 44),
                SKARVEL_CODE (effGetEffectName, 45),
                SKARVEL_CODE (effGetVendorString, 47),
                SKARVEL_CODE (effVendorSpecific, 50),
                SKARVEL_CODE (effCanDo, 51),
                SKARVEL_CODE (effGetTailSize, 52),
                SKARVEL_CODE (effGetVstVersion, 58),
                SKARVEL_CODE (effGetSpeakerArrangement, 69),
                SKARVEL_CODE (effStartProcess, 71),
                SKARVEL_CODE (effSetProcessPrecision, 77),
                SKARVEL_CODE (effGetNumMidiOutputChannels, 79),
                SKARVEL_CODE (audioMasterAutomate, 0),
                SKARVEL_CODE (audioMasterVersion, 1),
                SKARVEL_CODE (audioMasterWantMidi, 6),
                SKARVEL_CODE (audioMasterGetTime, 7),
                SKARVEL_CODE (audioMasterProcessEvents, 8),
                SKARVEL_CODE (audioMasterIOChanged, 13),
                SKARVEL_CODE (audioMasterSizeWindow, 15),
                SKARVEL_CODE (audioMasterGetSampleRate, 16),
                SKARVEL_CODE (audioMasterGetCurrentProcessLevel, 23),
                SKARVEL_CODE (audioMasterGetAutomationState, 24),
                SKARVEL_CODE (audioMasterGetVendorString, 32),
                SKARVEL_CODE (audioMasterCanDo, 37),
                SKARVEL_CODE (audioMasterUpdateDisplay, 42),
                SKARVEL_CODE (audioMasterBeginEdit, 43),
                SKARVEL_CODE (audioMasterEndEdit, 44),
                SKARVEL_CODE (kPlugCategEffect, 1),
                SKARVEL_CODE (kPlugCategSynth, 2),
                SKARVEL_CODE (kPlugCategShell, 10),
                SKARVEL_CODE (kPlugCategGenerator, 11),
                SKARVEL_CODE (effFlagsHasEditor, 0x1),
                SKARVEL_CODE (effFlagsCanReplacing, 0x10),
                SKARVEL_CODE (effFlagsProgramChunks, 0x20),
                SKARVEL_CODE (effFlagsIsSynth, 0x100),
                SKARVEL_CODE (effFlagsNoSoundInStop, 0x200),
                SKARVEL_CODE (effFlagsCanDoubleReplacing, 0x1000),
                SKARVEL_CODE (kVstProcessPrecision64, 1)});
}
