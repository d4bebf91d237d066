"""The Windows programs as built: what Windows reads from their files (kind
of program, icon, version, manifest, the DLLs they need), and the shell's
command line read under Wine."""

import os
import struct
import subprocess
import unittest

import pefile

BIN = os.environ["TAMRI_WIN_BIN"]
WINE_RUN = os.environ["TAMRI_WINE_RUN"]
GUI, CONSOLE = 2, 3
AMD64 = 0x8664
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# What Windows itself provides; anything else would have to ship beside the program.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
               "oleaut32.dll", "ws2_32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll",
               "msvcrt.dll", "crypt32.dll", "shlwapi.dll", "winhttp.dll", "normaliz.dll",
               "version.dll", "uxtheme.dll", "dwmapi.dll", "shcore.dll", "userenv.dll", "iphlpapi.dll"}


def load(name):
    return pefile.PE(os.path.join(BIN, name))


def resources(pe, kind):
    """{id: [data of each language]} of one resource type."""
    out = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for res in entry.directory.entries:
            for lang in res.directory.entries:
                d = lang.data.struct
                out.setdefault(res.id, []).append(pe.get_data(d.OffsetToData, d.Size))
    return out


class ProgramFiles(unittest.TestCase):
    def test_each_program_is_x86_64_of_its_subsystem_and_needs_only_system_dlls(self):
        for name, subsystem in [("tamri-desktop.exe", GUI), ("tamri-update.exe", CONSOLE),
                                (os.path.join("engine", "tamri-engine.exe"), CONSOLE)]:
            with self.subTest(name):
                pe = load(name)
                self.assertEqual(pe.FILE_HEADER.Machine, AMD64)
                self.assertEqual(pe.OPTIONAL_HEADER.Magic, 0x20B)  # PE32+
                self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, subsystem)
                dlls = {i.dll.decode().lower() for i in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertLessEqual(dlls, SYSTEM_DLLS)

    def test_the_shell_looks_up_newer_system_functions_when_it_runs(self):
        """A static import of a function that an older Windows lacks would
        keep the program from starting there at all."""
        newer = {b"GetDpiForWindow", b"AdjustWindowRectExForDpi", b"SetProcessDpiAwarenessContext",
                 b"GetDpiForSystem", b"SetThreadDpiAwarenessContext", b"SetProcessDpiAwareness"}
        pe = load("tamri-desktop.exe")
        imported = {i.name for entry in pe.DIRECTORY_ENTRY_IMPORT for i in entry.imports if i.name}
        self.assertEqual(imported & newer, set())

    def test_the_shell_has_the_icon_group_with_six_32_bit_sizes(self):
        pe = load("tamri-desktop.exe")
        groups = resources(pe, RT_GROUP_ICON)
        self.assertIn(32512, groups)
        group = groups[32512][0]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual(kind, 1)
        icons = resources(pe, RT_ICON)
        sizes = []
        for i in range(count):
            w, h, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual(bits, 32)
            self.assertEqual(len(icons[icon_id][0]), size)
            sizes.append(w or 256)
            self.assertEqual(w, h)
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 256])

    def test_the_shell_has_its_version_and_names(self):
        pe = load("tamri-desktop.exe")
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00000000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (1, 0))
        strings = {}
        for info in pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings["ProductName"], "Lumeno AI")
        self.assertEqual(strings["FileDescription"], "Lumeno AI")
        self.assertEqual(strings["ProductVersion"], "0.1.0.0")
        self.assertEqual(strings["FileVersion"], "0.1.0.0")
        self.assertEqual(strings["CompanyName"], os.environ["TAMRI_EXPECTED_COMPANY"])

    def test_the_shell_manifest_asks_for_common_controls_6_and_nothing_else(self):
        manifests = resources(load("tamri-desktop.exe"), RT_MANIFEST)
        self.assertEqual(list(manifests), [1])
        text = manifests[1][0].decode()
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)
        self.assertEqual(text.count("<assemblyIdentity"), 1)
        for other in ("trustInfo", "requestedExecutionLevel", "dpiAware", "compatibility",
                      "longPathAware", "activeCodePage"):
            self.assertNotIn(other, text)


class CommandLine(unittest.TestCase):
    def test_arguments_arrive_as_utf8_whatever_the_code_page(self):
        # Letters outside the ANSI code page, a surrogate pair, spaces and quotes.
        args = ["Gr\u00fc\u00dfe", "\u65e5\u672c\u8a9e", "\U0001F600", "two words", 'say "hi"', ""]
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        out = subprocess.run([WINE_RUN, os.environ["TAMRI_PRINT_ARGUMENTS"], *args], env=env,
                             capture_output=True, text=True, timeout=300, check=True).stdout
        lines = out.splitlines()
        self.assertTrue(lines[0], "the program's own path comes first")
        self.assertEqual([bytes.fromhex(line).decode("utf-8") for line in lines[1:]], args)


if __name__ == "__main__":
    unittest.main()
