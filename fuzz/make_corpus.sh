#!/usr/bin/env bash
# Builds the seed corpus of every fuzz target into fuzz/corpus/<target>/ from
# the bundled examples and a few small hand-made cases. Run from anywhere;
# the corpus is checked in, so run it again only when the seeds change.
#
#   fuzz/make_corpus.sh [BUILD_DIR]
#
# BUILD_DIR (default build) is where the fixture builder is built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-build}
cmake -S "$top" -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target fixture_file >/dev/null
fixture_file=$(cd "$build_dir" && pwd)/tests/support/fixture_file
out=$top/fuzz/corpus
rm -rf "$out"
mkdir -p "$out"/{menu,patcher,answer,dos_path,fat_image}

banner=$'Professional Orlavex  V1.0\r\nVelmora Dynamics\r\n\x1a'
# A 1378-byte record from the tests' shared builder: zeros but for the colors
# 17h, 70h, 0Fh, 1Eh and the slots of its title and $1 items.
record() { "$fixture_file" record "$1"; }

# menu: the examples, and hand-made files around each rule of the reader.
cp "$top/examples/kx.mnu" "$out/menu/example.mnu"
[ -f "$top/examples/dos/MENU/KX.MNU" ] && cp "$top/examples/dos/MENU/KX.MNU" "$out/menu/dos_example.mnu"
printf '%s' "$banner" > "$out/menu/banner_only"
printf 'Professional Orl' > "$out/menu/banner_cut"
{ printf '%s' "$banner"; printf 'kxres.exe\nsecond\n\x02\x00'; } > "$out/menu/no_menus"
{ printf '%s' "$banner"; printf 'kxres.exe\r\nsecond\r\n\x02\x00'; record 0; printf 'Empty\r\n$end$\n'; } > "$out/menu/crlf_lines"
{ printf '%s' "$banner"; printf 'kxres.exe\nsecond\n\x00\x00'; record 2
  printf 'Main\nEdit\nEdit a file\nQuit\n\n$end$\n'; printf 'tail'; } > "$out/menu/two_items_and_tail"
{ printf '%s' "$banner"; printf 'kxres.exe\nsecond\n\x01\x00'; record 25; printf 'Full\n'
  for i in $(seq 1 25); do printf 'Item %d\nAbout item %d\n' "$i" "$i"; done; printf '$end$\n'; } > "$out/menu/full_menu"
{ printf '%s' "$banner"; printf 'kxres.exe\nsecond\n\x01\x00'; record 1; printf 'Cut\nItem\n'; } > "$out/menu/ends_inside_menu"

# patcher: byte 0 sets the signature length (1 + b % 15), byte 1 the block
# length (1 + b % 200), then the signature, then the file.
{ printf '\x04\x81Qov10'; cat "$top/examples/kxres.exe"; } > "$out/patcher/example"
{ printf '\x04\x81Qov10'; printf 'QQov10\x00rest of the file'; } > "$out/patcher/after_partial_copy"
{ printf '\x04\x09Qov10'; printf 'Qov1Qov1Qov1Qov10\x00'; } > "$out/patcher/repeated_start"
{ printf '\x02\x63aaa'; printf 'aaaaaaa\x00aaa\x00'; } > "$out/patcher/self_overlapping"
{ printf '\x04\x81Qov10'; head -c 4093 /dev/zero | tr '\0' 'x'; printf 'Qov10\x00'; } > "$out/patcher/straddling_read"
{ printf '\x04\x81Qov10'; printf 'no signature here'; } > "$out/patcher/absent"

# answer: lines as a user or a script types them.
printf '300\n-1\n256\n  15\n15abc\nabc\n   \n\n' > "$out/answer/numbers"
printf 'y\nYes\nn\n y\nx\n\n' > "$out/answer/yes_no"
printf '12\r\n-3\r\n99999\r\n+7\n' > "$out/answer/crlf"
printf '1234567890123456789012345678901234567890\n123456789012\n7' > "$out/answer/long_lines"

# dos_path: the forms a menu file records.
printf 'C:\\MENU\\KXRES.EXE' > "$out/dos_path/drive"
printf '\\MENU\\kx.mnu' > "$out/dos_path/no_drive"
printf 'KXRES.EXE\r' > "$out/dos_path/relative_cr"
printf '..\\..\\..\\etc\\passwd' > "$out/dos_path/escape"
printf 'C:\\MENU\\OUT\\SECRET.EXE' > "$out/dos_path/link_out"
printf 'C:\\TWIN\\A.EXE' > "$out/dos_path/twins"
printf 'D:\\X.EXE' > "$out/dos_path/no_variable"
printf 'C:MENU\\.\\..\\MENU\\KX.MNU' > "$out/dos_path/dots"

# fat_image: small volumes made by mkfs.fat and filled by mtools, cut after
# their last non-zero byte (the target reads the rest as zeros).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
PATH=$PATH:/usr/sbin:/sbin
trim() { python3 -c 'import sys; d=open(sys.argv[1],"rb").read().rstrip(b"\0"); open(sys.argv[2],"wb").write(d)' "$1" "$2"; }
fill() {
  mmd -i "$1" ::MENU
  [ -f "$top/examples/dos/MENU/KX.MNU" ] && mcopy -i "$1" "$top/examples/dos/MENU/KX.MNU" ::MENU/KX.MNU
  mcopy -i "$1" "$top/examples/kxres.exe" ::MENU/KXRES.EXE
  printf 'long' > "$scratch/long"
  mcopy -i "$1" "$scratch/long" "::MENU/Long Resident Name.exe"
}
mkfs.fat -C "$scratch/fat12.img" 160 >/dev/null && fill "$scratch/fat12.img"
trim "$scratch/fat12.img" "$out/fat_image/fat12_floppy"
mkfs.fat -F 16 -s 1 -C "$scratch/fat16.img" 4096 >/dev/null && fill "$scratch/fat16.img"
trim "$scratch/fat16.img" "$out/fat_image/fat16_floppy"
mkfs.fat -F 32 -s 1 -f 1 -C "$scratch/fat32.img" 34000 >/dev/null && fill "$scratch/fat32.img"
trim "$scratch/fat32.img" "$out/fat_image/fat32_one_fat"
# FAT12 in partition 1 of an MBR, starting at sector 63.
python3 - "$scratch/fat12.img" "$out/fat_image/fat12_mbr" <<'PY'
import struct, sys
volume = open(sys.argv[1], "rb").read()
mbr = bytearray(512)
mbr[446:462] = struct.pack("<B3sB3sII", 0x80, b"\0\0\0", 0x01, b"\0\0\0", 63, len(volume) // 512)
mbr[510:512] = b"\x55\xaa"
open(sys.argv[2], "wb").write((bytes(mbr) + bytes(62 * 512) + volume).rstrip(b"\0"))
PY
# Long names, deep folders and a fragmented file, on FAT16 with two FATs
# and on FAT32 with one (a second FAT32 FAT would double the seed's size).
busy() {
  fill "$1"
  printf 'a file with a long name' > "$scratch/named"
  mcopy -i "$1" "$scratch/named" "::MENU/A Rather Long Name For A File.txt"
  mmd -i "$1" "::MENU/Folder With A Long Name" ::A ::A/B ::A/B/C ::A/B/C/D
  mcopy -i "$1" "$scratch/named" ::A/B/C/D/DEEP.TXT
  head -c 3000 /dev/zero | tr '\0' 'f' > "$scratch/piece"
  for name in ONE TWO THREE; do mcopy -i "$1" "$scratch/piece" "::$name.BIN"; done
  mdel -i "$1" ::TWO.BIN
  head -c 9000 /dev/zero | tr '\0' 'g' > "$scratch/fragmented"
  mcopy -i "$1" "$scratch/fragmented" ::FRAG.BIN
}
mkfs.fat -F 16 -s 1 -C "$scratch/busy16.img" 4096 >/dev/null && busy "$scratch/busy16.img"
trim "$scratch/busy16.img" "$out/fat_image/fat16_busy"
mkfs.fat -F 32 -s 1 -f 1 -C "$scratch/busy32.img" 34000 >/dev/null && busy "$scratch/busy32.img"
trim "$scratch/busy32.img" "$out/fat_image/fat32_busy"

# Crafted faults, each a FAT12 floppy whose \MENU holds A.TXT and B.TXT
# before KX.MNU, their slots then written over (fuzz/finds/fat_image/).
finds=$top/fuzz/finds/fat_image
mkdir -p "$finds"
mkfs.fat -C "$scratch/craft.img" 160 >/dev/null
mmd -i "$scratch/craft.img" ::MENU
for name in A.TXT B.TXT; do printf '%s' "$name" > "$scratch/$name"; mcopy -i "$scratch/craft.img" "$scratch/$name" "::MENU/$name"; done
printf 'menu' > "$scratch/menu"
mcopy -i "$scratch/craft.img" "$scratch/menu" ::MENU/KX.MNU
mcopy -i "$scratch/craft.img" "$top/examples/kxres.exe" ::MENU/KXRES.EXE
python3 - "$scratch/craft.img" "$finds" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
bps, spc, reserved, fats, root_entries = struct.unpack_from("<HBHBH", image, 11)
fat_sectors = struct.unpack_from("<H", image, 22)[0]
root = (reserved + fats * fat_sectors) * bps
data = root + root_entries * 32
def cluster_at(c): return data + (c - 2) * spc * bps
def entries(at, count):
    return {bytes(image[at + 32 * i: at + 32 * i + 11]): at + 32 * i for i in range(count)}
menu = cluster_at(struct.unpack_from("<H", image, entries(root, root_entries)[b"MENU       "] + 26)[0])
slots = entries(menu, spc * bps // 32)
def checksum(name):
    s = 0
    for b in name: s = (((s & 1) << 7) + (s >> 1) + b) & 0xFF
    return s
def slot(sequence, text, check):
    units = [ord(c) for c in text] + [0] + [0xFFFF] * 12
    units = units[:13]
    b = bytearray(32)
    b[0] = sequence; b[11] = 0x0F; b[13] = check
    for k, place in enumerate([1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30]):
        struct.pack_into("<H", b, place, units[k])
    return b
def save(name, changes):
    crafted = bytearray(image)
    for at, b in changes: crafted[at:at + 32] = b
    open(sys.argv[2] + "/" + name, "wb").write(bytes(crafted).rstrip(b"\0"))
check = checksum(b"KX      MNU")
# A piece numbered 1 flagged first, then a piece numbered 0 (20h): the
# crash of the long-name assembly.
save("long_name_sequence_0", [(slots[b"A       TXT"], slot(0x41, "kx.mnu", check)),
                              (slots[b"B       TXT"], slot(0x20, "overwrite me!", check))])
PY
echo "corpus written to fuzz/corpus"
