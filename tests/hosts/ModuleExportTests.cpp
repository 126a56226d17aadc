// The symbols that the built Linux modules export, read from their dynamic symbol tables. A host
// that loads libraries into the global scope may bind any exported name of ours to a same-named
// definition from another library (BinaryData::*, template instantiations, ...), so each module
// exports its format's entry points and nothing else.

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
using Names = std::set<std::string>;

template <typename Record>
bool readRecord (const std::vector<char>& image, std::size_t offset, Record& record)
{
    if (offset > image.size() || image.size() - offset < sizeof (Record))
        return false;

    std::memcpy (&record, image.data() + offset, sizeof (Record));
    return true;
}

// Every symbol in .dynsym that another library could bind to: defined here, not local, not hidden.
// Reports a failure and returns nothing when the file is not a readable 64-bit ELF image.
Names definedExports (const std::string& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    std::vector<char> image (in ? static_cast<std::size_t> (in.tellg()) : 0);
    in.seekg (0);
    in.read (image.data(), static_cast<std::streamsize> (image.size()));

    Elf64_Ehdr header{};
    if (!readRecord (image, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
    {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return {};
    }

    const auto section = [&] (std::size_t index)
    {
        Elf64_Shdr result{};
        if (index >= header.e_shnum ||
            !readRecord (image, header.e_shoff + index * sizeof (Elf64_Shdr), result))
            result.sh_type = SHT_NULL;
        return result;
    };

    for (std::size_t index = 0; index < header.e_shnum; ++index)
    {
        const auto symbols = section (index);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;

        const auto strings = section (symbols.sh_link);
        if (strings.sh_type != SHT_STRTAB || strings.sh_offset + strings.sh_size > image.size() ||
            symbols.sh_entsize != sizeof (Elf64_Sym))
            break;

        Names names;
        for (std::size_t offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size;
             offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol{};
            if (!readRecord (image, symbols.sh_offset + offset, symbol) || symbol.st_name >= strings.sh_size)
                break;

            const auto binding = ELF64_ST_BIND (symbol.st_info);
            const auto visibility = ELF64_ST_VISIBILITY (symbol.st_other);

            if (symbol.st_shndx != SHN_UNDEF &&
                (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE) &&
                (visibility == STV_DEFAULT || visibility == STV_PROTECTED))
            {
                const char* name = image.data() + strings.sh_offset + symbol.st_name;
                names.emplace (name, strnlen (name, strings.sh_size - symbol.st_name));
            }
        }

        return names;
    }

    ADD_FAILURE() << path << " has no readable dynamic symbol table";
    return {};
}

// One name a line, C++ names demangled.
std::string listed (const Names& names)
{
    std::string text;
    for (const auto& name : names)
    {
        int status = 0;
        char* demangled = abi::__cxa_demangle (name.c_str(), nullptr, nullptr, &status);
        text += "\n  " + (status == 0 ? std::string (demangled) : name);
        std::free (demangled);
    }
    return text.empty() ? " (none)" : text;
}

struct ModuleCase
{
    const char* format;
    std::string path;
    Names entryPoints;
};

const ModuleCase moduleCases[] = {
    {"VST3",
     std::string (SKARVEL_VST3_BUNDLE) + "/Contents/x86_64-linux/Skarvel.so",
     {"GetPluginFactory", "ModuleEntry", "ModuleExit"}},
    // JUCE also exports the entry point as "main", the name that early Linux hosts look up.
    {"VST 2.4", SKARVEL_VST_MODULE, {"VSTPluginMain", "main"}},
};
} // namespace

TEST (ModuleExports, EachModuleExportsExactlyItsEntryPoints)
{
    for (const auto& module : moduleCases)
    {
        SCOPED_TRACE (module.format);
        const auto exported = definedExports (module.path);

        Names unexpected, missing;
        for (const auto& name : exported)
            if (module.entryPoints.count (name) == 0)
                unexpected.insert (name);
        for (const auto& name : module.entryPoints)
            if (exported.count (name) == 0)
                missing.insert (name);

        EXPECT_TRUE (unexpected.empty()) << module.path << " exports " << unexpected.size()
                                         << " symbols besides its entry points:" << listed (unexpected);
        EXPECT_TRUE (missing.empty()) << module.path << " lacks entry points:" << listed (missing);
    }
}
