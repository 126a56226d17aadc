// VST 2.4 binary interface, part 2: the extended opcodes, events, time information, pin and
// speaker descriptions, categories and the other records of the 2.4 extensions.
//
// This project's own description of the 2.4 interface, limited to what JUCE's VST client and host
// use. JUCE includes this file inside a namespace, so it includes nothing but aeffect.h.

#ifndef SKARVEL_PLATFORM_VST2_AEFFECTX_H
#define SKARVEL_PLATFORM_VST2_AEFFECTX_H

#include "aeffect.h"

#pragma pack(push, 8)

//==============================================================================
// Strings

enum Vst2StringConstants
{
    // Sizes of the fixed-length text fields in the records below. VstPinProperties and
    // VstSpeakerProperties size their label and name arrays with these, so a string copied into
    // one must fit in that many chars.
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100
};

//==============================================================================
// Events

enum VstEventTypes
{
    // The type field tells which of the two event records below a VstEvent pointer actually points
    // to.
    kVstMidiType = 1,
    kVstSysExType = 6
};

// Generic event header. Its first four fields line up with the first four of VstMidiEvent and
// VstMidiSysexEvent, so any event can be read through this type until type is checked. For a
// VstMidiEvent, which is 32 bytes, byteSize is 32 − 8 = 24.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize; // of the whole event, less type and byteSize
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// With the 8-byte packing, a 64-bit VstIntPtr puts 4 bytes of padding after numEvents. The array
// is declared with 2 slots, so any index of 2 or more reaches past it and only works in memory
// allocated for numEvents pointers.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2]; // as many as numEvents
};

struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

enum VstMidiEventFlags
{
    // The only bit defined for VstMidiEvent::flags.
    kVstMidiEventIsRealtime = 1 << 0
};

// Unlike a MIDI event, the message bytes are not inline. sysexDump points to dumpBytes bytes held
// elsewhere, so copying the record copies only the pointer.
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

//==============================================================================
// Time information

struct VstTimeInfo
{
    // flags pairs with VstTimeInfoFlags. Its valid bits cover nanoSeconds, ppqPos, tempo,
    // barStartPos, the cycle positions, the time signature, the SMPTE fields and
    // samplesToNextClock. samplePos and sampleRate have no such bit.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// Bits 4 and 5 are not defined, so the automation bits start at 1 << 6. Bits 8 to 15 mark which
// VstTimeInfo fields hold values.
enum VstTimeInfoFlags
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

// Codes for VstTimeInfo::smpteFrameRate. 8 and 9 are not assigned, so the values cannot serve as a
// dense array index.
enum VstSmpteFrameRate
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

//==============================================================================
// Extended opcodes, continuing the basic ones

enum AEffectXOpcodes
{
    // Continues the numbering of aeffect.h: one past effSetChunk, then one more for each entry.
    // For example, effCanDo is effProcessEvents + 26. Inserting, removing or reordering an entry
    // shifts every code after it and breaks the binary interface.
    effProcessEvents = effSetChunk + 1,
    effCanBeAutomated,
    effString2Parameter,
    effGetNumProgramCategories,
    effGetProgramNameIndexed,
    effCopyProgram,
    effConnectInput,
    effConnectOutput,
    effGetInputProperties,
    effGetOutputProperties,
    effGetPlugCategory,
    effGetCurrentPosition,
    effGetDestinationBuffer,
    effOfflineNotify,
    effOfflinePrepare,
    effOfflineRun,
    effProcessVarIo,
    effSetSpeakerArrangement,
    effSetBlockSizeAndSampleRate,
    effSetBypass,
    effGetEffectName,
    effGetErrorText,
    effGetVendorString,
    effGetProductString,
    effGetVendorVersion,
    effVendorSpecific,
    effCanDo,
    effGetTailSize,
    effIdle,
    effGetIcon,
    effSetViewPosition,
    effGetParameterProperties,
    effKeysRequired,
    effGetVstVersion,
    effEditKeyDown,
    effEditKeyUp,
    effSetEditKnobMode,
    effGetMidiProgramName,
    effGetCurrentMidiProgram,
    effGetMidiProgramCategory,
    effHasMidiProgramsChanged,
    effGetMidiKeyName,
    effBeginSetProgram,
    effEndSetProgram,
    effGetSpeakerArrangement,
    effShellGetNextPlugin,
    effStartProcess,
    effStopProcess,
    effSetTotalSampleToProcess,
    effSetPanLaw,
    effBeginLoadBank,
    effBeginLoadProgram,
    effSetProcessPrecision,
    effGetNumMidiInputChannels,
    effGetNumMidiOutputChannels
};

// Code 5 is not used; the extended host opcodes start at 6.
enum AudioMasterOpcodesX
{
    // Two past audioMasterPinConnected rather than one. Every later entry counts up by one from
    // here, so the order of this list is part of the binary interface.
    audioMasterWantMidi = audioMasterPinConnected + 2,
    audioMasterGetTime,
    audioMasterProcessEvents,
    audioMasterSetTime,
    audioMasterTempoAt,
    audioMasterGetNumAutomatableParameters,
    audioMasterGetParameterQuantization,
    audioMasterIOChanged,
    audioMasterNeedIdle,
    audioMasterSizeWindow,
    audioMasterGetSampleRate,
    audioMasterGetBlockSize,
    audioMasterGetInputLatency,
    audioMasterGetOutputLatency,
    audioMasterGetPreviousPlug,
    audioMasterGetNextPlug,
    audioMasterWillReplaceOrAccumulate,
    audioMasterGetCurrentProcessLevel,
    audioMasterGetAutomationState,
    audioMasterOfflineStart,
    audioMasterOfflineRead,
    audioMasterOfflineWrite,
    audioMasterOfflineGetCurrentPass,
    audioMasterOfflineGetCurrentMetaPass,
    audioMasterSetOutputSampleRate,
    audioMasterGetOutputSpeakerArrangement,
    audioMasterGetVendorString,
    audioMasterGetProductString,
    audioMasterGetVendorVersion,
    audioMasterVendorSpecific,
    audioMasterSetIcon,
    audioMasterCanDo,
    audioMasterGetLanguage,
    audioMasterOpenWindow,
    audioMasterCloseWindow,
    audioMasterGetDirectory,
    audioMasterUpdateDisplay,
    audioMasterBeginEdit,
    audioMasterEndEdit,
    audioMasterOpenFileSelector,
    audioMasterCloseFileSelector,
    audioMasterEditFile,
    audioMasterGetChunkFile,
    audioMasterGetInputSpeakerArrangement
};

//==============================================================================
// Plug-in categories, precision

enum VstPlugCategory
{
    // kPlugCategMaxCount equals the number of values before it, 12, and is a count rather than a
    // category.
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
    kPlugCategMaxCount
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64
};

//==============================================================================
// Editor rectangle

struct ERect
{
    // Edges are VstInt16, so coordinates lie in −32768..32767. The order is top, left, bottom,
    // right, not a size. For example, top 0, left 0, bottom 300, right 400 describes a 400 by 300
    // area.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

//==============================================================================
// Pins and speakers

struct VstPinProperties
{
    // flags takes VstPinPropertiesFlags bits. With future, the record is 64 + 4 + 4 + 8 + 48 = 128
    // bytes, and that layout must not change.
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstPinPropertiesFlags
{
    // The bits combine: an active stereo pin has flags 3.
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

struct VstSpeakerProperties
{
    // type takes a VstSpeakerType code. The fields total 16 + 64 + 4 + 28 = 112 bytes.
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;
    char future[28];
};

struct VstSpeakerArrangement
{
    // type takes a VstSpeakerArrangementType code. speakers is declared with 8 entries, so a
    // numChannels above 8 reaches past the array and only works in memory allocated for that many.
    VstInt32 type;
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8]; // as many as numChannels
};

enum VstSpeakerType
{
    // kSpeakerUndefined is the largest VstInt32, set apart from the counted codes, which run from
    // kSpeakerM = 0 to kSpeakerLfe2 = 19.
    kSpeakerUndefined = 0x7fffffff,
    kSpeakerM = 0,
    kSpeakerL,
    kSpeakerR,
    kSpeakerC,
    kSpeakerLfe,
    kSpeakerLs,
    kSpeakerRs,
    kSpeakerLc,
    kSpeakerRc,
    kSpeakerS,
    kSpeakerSl,
    kSpeakerSr,
    kSpeakerTm,
    kSpeakerTfl,
    kSpeakerTfc,
    kSpeakerTfr,
    kSpeakerTrl,
    kSpeakerTrc,
    kSpeakerTrr,
    kSpeakerLfe2
};

enum VstSpeakerArrangementType
{
    // The two negative codes lie outside the counted range. kNumSpeakerArr, 29, is the count of
    // codes from kSpeakerArrMono up, not an arrangement.
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,
    kSpeakerArrStereoSurround,
    kSpeakerArrStereoCenter,
    kSpeakerArrStereoSide,
    kSpeakerArrStereoCLfe,
    kSpeakerArr30Cine,
    kSpeakerArr30Music,
    kSpeakerArr31Cine,
    kSpeakerArr31Music,
    kSpeakerArr40Cine,
    kSpeakerArr40Music,
    kSpeakerArr41Cine,
    kSpeakerArr41Music,
    kSpeakerArr50,
    kSpeakerArr51,
    kSpeakerArr60Cine,
    kSpeakerArr60Music,
    kSpeakerArr61Cine,
    kSpeakerArr61Music,
    kSpeakerArr70Cine,
    kSpeakerArr70Music,
    kSpeakerArr71Cine,
    kSpeakerArr71Music,
    kSpeakerArr80Cine,
    kSpeakerArr80Music,
    kSpeakerArr81Cine,
    kSpeakerArr81Music,
    kSpeakerArr102,
    kNumSpeakerArr
};

#pragma pack(pop)

#endif
