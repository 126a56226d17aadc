#!/usr/bin/env python3
"""Checks the Windows module files: architecture, exports, imports, version resource and manifest."""

import argparse
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None

# Libraries that every Windows x64 installation has; anything else would have to ship beside the module.
SYSTEM_LIBRARIES = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll",
    "rpcrt4.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "wininet.dll",
    "winmm.dll", "ws2_32.dll", "wsock32.dll",
}

RT_VERSION = 16
RT_MANIFEST = 24
LANG_EN_US = 0x0409


class PeFile:
    """The parts of a PE image that the checks read: machine, sections and the resource tree."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        data = self.data
        if data[:2] != b"MZ":
            raise ValueError(f"{path}: not a PE image")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + 112  # PE32+ optional header
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError(f"RVA {rva:#x} outside every section")

    def resources(self):
        """{(type, name, language): bytes} for numeric types and names."""
        base = self.offset(self.resource_rva)
        found = {}

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    raise ValueError("named resource entries are not expected")
                yield key, target

        for type_id, type_dir in entries(0):
            for name_id, name_dir in entries(type_dir & 0x7FFFFFFF):
                for lang, leaf in entries(name_dir & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    found[(type_id, name_id, lang)] = self.data[start:start + size]
        return found


def parse_version_block(data, offset=0):
    """One node of a version resource: (key, value bytes, is text, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = parse_version_block(data, position)
        children.append(child)
        position = (child[4] + 3) & ~3
    return key, value, value_type == 1, children, end


def read_version(data):
    key, fixed, _, children, _ = parse_version_block(data)
    fields = struct.unpack_from("<13I", fixed)
    result = {"key": key, "signature": fields[0],
              "file_version": (fields[2] >> 16, fields[2] & 0xFFFF, fields[3] >> 16, fields[3] & 0xFFFF),
              "product_version": (fields[4] >> 16, fields[4] & 0xFFFF, fields[5] >> 16, fields[5] & 0xFFFF),
              "flags_mask": fields[6], "flags": fields[7], "os": fields[8], "type": fields[9],
              "subtype": fields[10], "tables": {}, "translations": []}
    for child_key, _, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for table_key, _, _, strings, _ in grandchildren:
                result["tables"][table_key] = {
                    name: value.decode("utf-16-le").rstrip("\0") for name, value, _, _, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, value, _, _, _ in grandchildren:
                if var_key == "Translation":
                    result["translations"] += [struct.unpack_from("<HH", value, i) for i in range(0, len(value), 4)]
    return result


def objdump(path):
    return subprocess.run([ARGS.objdump, "-p", path], check=True, capture_output=True, text=True).stdout


def exports_of(dump):
    name = None
    symbols = []
    in_table = False
    for line in dump.splitlines():
        stripped = line.strip()
        if stripped.startswith("Name ") and name is None and "Export" not in stripped:
            name = stripped.split()[-1]
        if stripped == "[Ordinal/Name Pointer] Table":
            in_table = True
            continue
        if in_table:
            if not stripped:
                break
            symbols.append(stripped.split()[-1])
    return name, sorted(symbols)


def imports_of(dump):
    return sorted(line.split(":", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line)


class ModuleFiles(unittest.TestCase):
    def modules(self):
        return {"VST3": ARGS.vst3, "VST 2.4": ARGS.vst2}

    def test_both_are_64_bit_windows_libraries(self):
        for kind, path in self.modules().items():
            with self.subTest(kind):
                pe = PeFile(path)
                self.assertEqual(pe.machine, 0x8664)
                self.assertEqual(pe.magic, 0x20B)
                self.assertTrue(pe.characteristics & 0x2000, "not a DLL")

    def test_exports(self):
        expected = {"VST3": ["ExitDll", "GetPluginFactory", "InitDll"], "VST 2.4": ["VSTPluginMain"]}
        for kind, path in self.modules().items():
            with self.subTest(kind):
                name, symbols = exports_of(objdump(path))
                self.assertEqual(name, "Skarvel.dll")
                self.assertEqual(symbols, expected[kind])

    def test_imports_only_windows_system_libraries(self):
        for kind, path in self.modules().items():
            with self.subTest(kind):
                imports = imports_of(objdump(path))
                self.assertIn("kernel32.dll", [i.lower() for i in imports])
                self.assertEqual([i for i in imports if i.lower() not in SYSTEM_LIBRARIES], [])

    def test_version_resource_and_manifest(self):
        resources = {kind: PeFile(path).resources() for kind, path in self.modules().items()}
        for kind, found in resources.items():
            with self.subTest(kind):
                self.assertEqual(sorted(found), [(RT_VERSION, 1, LANG_EN_US), (RT_MANIFEST, 2, LANG_EN_US)])
                version = read_version(found[(RT_VERSION, 1, LANG_EN_US)])
                self.assertEqual(version["key"], "VS_VERSION_INFO")
                self.assertEqual(version["signature"], 0xFEEF04BD)
                self.assertEqual(version["file_version"], (1, 0, 2, 0))
                self.assertEqual(version["product_version"], (0, 0, 0, 0))
                for field in ("flags_mask", "flags", "os", "type", "subtype"):
                    self.assertEqual(version[field], 0, field)
                self.assertEqual(version["tables"], {"040904E4": {
                    "CompanyName": "ZEMKA-AUDIO", "FileDescription": "Skarvel", "FileVersion": "1.0.2",
                    "ProductName": "Skarvel", "ProductVersion": "1.0.2"}})
                self.assertEqual(version["translations"], [(0x0409, 1252)])

                manifest = ElementTree.fromstring(found[(RT_MANIFEST, 2, LANG_EN_US)])
                v1 = "{urn:schemas-microsoft-com:asm.v1}"
                v3 = "{urn:schemas-microsoft-com:asm.v3}"
                levels = manifest.findall(f".//{v3}requestedExecutionLevel")
                self.assertEqual([e.attrib for e in levels], [{"level": "asInvoker", "uiAccess": "false"}])
                identities = manifest.findall(f"./{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")
                self.assertEqual(len(identities), 1)
                identity = identities[0].attrib
                self.assertEqual(identity["name"], "Microsoft.Windows.Common-Controls")
                self.assertEqual(identity["version"], "6.0.0.0")
                self.assertEqual(identity["processorArchitecture"], "*")
                self.assertEqual(identity["type"], "win32")

        first, second = resources.values()
        self.assertEqual(first, second, "the modules' resources differ")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--vst2", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
