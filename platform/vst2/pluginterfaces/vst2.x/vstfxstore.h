// VST 2.4 binary interface, part 3: the program and bank records of preset files and state chunks.
// All their integers are stored big-endian; the magic numbers are four characters read that way:
// 'CcnK' opens every record, 'FxCk' and 'FxBk' mark parameter lists, 'FPCh' and 'FBCh' opaque chunks.
//
// This project's own description of the 2.4 interface, limited to what JUCE uses. JUCE includes
// this file inside a namespace, so it includes nothing.

#ifndef SKARVEL_PLATFORM_VST2_VSTFXSTORE_H
#define SKARVEL_PLATFORM_VST2_VSTFXSTORE_H

#pragma pack(push, 8)

struct fxProgram
{
    int chunkMagic;
    int byteSize; // of the record after this field
    int fxMagic;
    int version;
    int fxID; // the plug-in's unique ID
    int fxVersion;
    int numParams;
    char prgName[28];

    union
    {
        float params[1]; // numParams values ('FxCk')
        struct
        {
            int size;
            char chunk[1]; // size bytes ('FPCh')
        } data;
    } content;
};

struct fxBank
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numPrograms;
    char future[128];

    union
    {
        fxProgram programs[1]; // numPrograms records ('FxBk')
        struct
        {
            int size;
            char chunk[1]; // size bytes ('FBCh')
        } data;
    } content;
};

#pragma pack(pop)

#endif
