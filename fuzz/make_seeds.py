#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are the phrase, usage, index and compressed files and the markup texts and command
lines that the tests use, laid out as each target reads its input. Run it again after changing
a target's input layout: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crlf(*lines):
    return b"".join(line + b"\r\n" for line in lines)


# Phrase files of the tests: notes, empty lines, continuations, long lines, a 25-line phrase,
# CR-only and LF-only lines, Ctrl-Z, code page 437 letters.
PHRASE_FILES = {
    "basic": crlf(b"; nota", b"", b"Chi va piano va sano. (Proverbio)", b"; altra nota",
                  b"Prima riga", b"^seconda riga (Autore)", b"Senza autore"),
    "accents": crlf(b"Non \x8a tutto oro quel che luccica. (Proverbio)",
                    b"Citt\x85 e virt\x97 (Anonimo)", b"(Solo autore)", b"Due (a) (b)."),
    "long_lines": crlf(b"A" * 100 + b" (X)", b"B" * 80, b"^" + b"c" * 90 + b" (Y)"),
    "many_lines": crlf(b"Inizio", *[b"^riga %d" % i for i in range(2, 26)], b"^(Fine)",
                       b"Dopo (Z)"),
    "cr_only": b"Uno (A)\rDue (B)\r; nota\rTre (C)\r",
    "lf_only": b"Uno (A)\nDue (B)\nTre (C)\n",
    "ctrl_z": crlf(b"Uno (A)", b"Due (B)") + b"\x1aTre (C)\r\n",
    "notes_only": crlf(b"; solo", b"", b"; note"),
    "caret_only": crlf(b"^", b"^", b"Dopo (A)"),
    "no_final_newline": crlf(b"Uno (A)") + b"Due (B)",
    "empty": b"",
    "control_bytes": crlf(b"A\x1b]0;X\x07B\x00\x01\x7f\xff (C\x1b[0m)"),
}


# --- Compressed files: the container and both coding methods -----------------------------

class BitWriter:
    def __init__(self):
        self.bits = []
        self.fields = 0

    def put(self, value, width):
        for j in range(width):
            self.bits.append((value >> j) & 1)
        self.fields += 1

    def data(self):
        stream = bytearray(len(self.bits) // 8 + 1)
        for k, bit in enumerate(self.bits):
            stream[k // 8] |= bit << (k % 8)
        return struct.pack("<I", self.fields) + bytes(stream)


METHOD0 = [0, 0x0D, 0x20] + list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + \
    [0x2E, 0x2C, 0x3A, 0x3B, 0x22, 0x27, 0x60, 0x28, 0x29]
GROUP2 = list(range(0x30, 0x3A)) + [0x30, 0x2E, 0x3A, 0x3B, 0x22, 0x27, 0x28, 0x29, 0x21,
                                    0x3F, 0x2D, 0x26, 0x5E, 0x5B, 0x5D, 0x2A]
METHOD1 = [[0, 1, 2, 0x0D, 0x20, 0x2C] + list(range(0x41, 0x5B)),
           [0, 1, 2, 0x0D, 0x20, 0x2C] + list(range(0x61, 0x7B)),
           [0, 1, 2, 0x0D, 0x20, 0x2C] + GROUP2]


def compress(text, method):
    """The text's lines (CR LF or CR ends) coded by the method, a CR after every line."""
    lines = text.replace(b"\r\n", b"\r").split(b"\r")
    if lines and lines[-1] == b"":
        lines.pop()
    w = BitWriter()
    w.put(method, 4)
    group = 0
    for line in lines:
        for c in line + b"\r":
            if method == 0:
                if c in METHOD0[1:]:
                    w.put(METHOD0.index(c, 1), 6)
                else:
                    w.put(0, 6)
                    w.put(c, 8)
                continue
            for step, switch in ((0, None), (1, 1), (2, 2)):
                g = (group + step) % 3
                if c in METHOD1[g][3:]:
                    if switch:
                        w.put(switch, 5)
                        group = g
                    w.put(METHOD1[g].index(c, 3), 5)
                    break
            else:
                w.put(0, 5)
                w.put(c, 8)
    return w.data()


def hexbytes(text):
    return bytes.fromhex(text)


def compressed_seeds():
    seeds = {}
    for name in ("basic", "accents", "long_lines", "many_lines", "caret_only", "empty"):
        for method in (0, 1):
            seeds["%s_m%d" % (name, method)] = compress(PHRASE_FILES[name], method)
    # The coder's small cases: a and b in method 0, a alone in method 1, 0x85 in both, the
    # group switches of a A 0 a, empty texts, a lost last character, a method field of 5,
    # and a file of 3 bytes.
    for name, text in {
        "ab_m0": "03 00 00 00 D0 79 00",
        "a_m1": "03 00 00 00 11 0C",
        "a_grave_m0": "03 00 00 00 00 14 02",
        "a_grave_m1": "03 00 00 00 01 0A 01",
        "groups_m1": "09 00 00 00 11 8C 30 C2 08 03",
        "empty_m0": "01 00 00 00 00",
        "empty_m1": "01 00 00 00 01",
        "short": "03 00 00",
    }.items():
        seeds[name] = hexbytes(text)
    lost = bytearray(compress(b"abc\rxyz", 0))
    struct.pack_into("<I", lost, 0, struct.unpack_from("<I", lost)[0] - 1)
    seeds["count_short"] = bytes(lost)
    method5 = bytearray(compress(PHRASE_FILES["basic"], 0))
    method5[4] = (method5[4] & 0xF0) | 5
    seeds["method5"] = bytes(method5)
    big_count = bytearray(compress(PHRASE_FILES["basic"], 1))
    struct.pack_into("<I", big_count, 0, 0xFFFFFFFF)
    seeds["count_past_data"] = bytes(big_count)
    return seeds


# --- Index positions of a text phrase file ----------------------------------------------

def phrase_starts(text):
    """Offsets of the start lines as the index build records them (CR LF files)."""
    starts, offset, first = [], 0, True
    for line in text.split(b"\r\n")[:-1]:
        if line and line[:1] not in (b";", b"^"):
            starts.append(0 if first else offset)
            first = False
        offset += len(line) + 2
    return starts or [0]


def index_bytes(entries):
    return b"".join(struct.pack("<i", e) for e in entries)


def text_index_seeds():
    seeds = {}
    for name, text in PHRASE_FILES.items():
        good = index_bytes(phrase_starts(text))
        for variant, index in (("index", good), ("no_index", b""),
                               ("short_index", good[:len(good) // 2 + 1])):
            options = 0x00 if variant == "index" else 0x40
            seeds["%s_%s" % (name, variant)] = (bytes([options]) + struct.pack("<H", len(index))
                                                + index + text)
    wild = index_bytes([0, -1, -2147483648, 2147483647, 5, 1 << 20, -4])
    seeds["wild_offsets"] = bytes([0]) + struct.pack("<H", len(wild)) + wild + \
        PHRASE_FILES["basic"]
    # Small heaps: the file's own small buffer, and a buffer just above the smallest.
    for options in (0x03, 0x83, 0xBB, 0x02):
        text = PHRASE_FILES["many_lines"]
        index = index_bytes(phrase_starts(text))
        seeds["heap_%02x" % options] = bytes([options]) + struct.pack("<H", len(index)) + \
            index + text
    return seeds


# --- Indexes of cookie and compressed files: found as they are, or built and then damaged ---

COOKIE_FILES = {
    "plain": b"Primo biscotto\n%\nSecondo biscotto\n\t-- Autore\n%\nTerzo\n",
    "crlf": b"Uno\r\n%\r\nDue righe\r\nseconda\r\n%\r\n",
    "blank_cookies": b"%\n\n%\n   \n%\nSolo questo\n%\n%\n",
    "utf8_bom": b"\xef\xbb\xbfCaff\xc3\xa8\n%\nPerch\xc3\xa9\n%\nFine\n",
    "no_final_newline": b"A\n%\nB",
    "percent_inside": b"100% vero\n%\n%%\n%\nultimo\n",
}


def cookie_starts(text):
    """Offsets of the cookies that hold text, as the index build records them."""
    starts, offset, start, blank = [], 0, 0, True
    for line in text.split(b"\n"):
        bare = line.rstrip(b"\r")
        if bare == b"%":
            if not blank:
                starts.append(start)
            start, blank = offset + len(line) + 1, True
        elif bare.strip(b" \t\xef\xbb\xbf"):
            blank = False
        offset += len(line) + 1
    if not blank:
        starts.append(start)
    return starts


def index_input(options, mode, index, rest):
    return bytes([options, mode]) + struct.pack("<H", len(index)) + index + rest


# Masks laid over a built index: a bit flipped in a low and in a high byte, an entry shifted
# by a few, two entries swapped (the first two of a text of short sayings), everything damaged.
INDEX_MASKS = {
    "intact": (1, b""),
    "bit_low": (1 | (4 << 1), b"\x01"),
    "bit_high": (1 | (7 << 1), b"\x80"),
    "shift": (1 | (4 << 1), b"\x05"),
    "second_record": (1 | (8 << 1), b"\x07\x00\x00\x00\x01"),
    "all": (1, b"\xff" * 24),
}


def cookie_index_seeds():
    seeds = {}
    for name, text in COOKIE_FILES.items():
        starts = cookie_starts(text)
        good = index_bytes(starts)
        seeds[name + "_found"] = index_input(0, 0, good, text)
        seeds[name + "_none"] = index_input(0x40, 0, b"", text)
        seeds[name + "_reversed"] = index_input(0, 0, index_bytes(starts[::-1]), text)
        seeds[name + "_all_equal"] = index_input(0, 0, index_bytes(starts[-1:] * len(starts)),
                                                 text)
        seeds[name + "_shifted"] = index_input(0, 0, index_bytes(s + 5 for s in starts), text)
        for mask, (mode, bytes_) in INDEX_MASKS.items():
            seeds["%s_%s" % (name, mask)] = index_input(0, mode, bytes_, text)
    rot13 = b"Cevzb\n%\nFrpbaqb\n"
    seeds["rot13"] = index_input(0x20, 1, b"", rot13)
    for options in (0x03, 0x83, 0xBB, 0x02):
        seeds["heap_%02x" % options] = index_input(options, 1, b"\x01", COOKIE_FILES["plain"])
    return seeds


def compressed_index_seeds():
    seeds = {}
    texts = {name: text.replace(b"\r\n", b"\n") for name, text in PHRASE_FILES.items()}
    for name, text in texts.items():
        for method in (0, 1):
            tail = bytes([method]) + text
            seeds["%s_m%d_none" % (name, method)] = index_input(0x40, 0, b"", tail)
            seeds["%s_m%d_wild" % (name, method)] = index_input(
                0, 0, struct.pack("<IIII", 0, 0, 40, 1 << 30 | 2), tail)
            for mask, (mode, bytes_) in INDEX_MASKS.items():
                seeds["%s_m%d_%s" % (name, method, mask)] = index_input(0, mode, bytes_, tail)
    for options in (0x03, 0x83, 0xBB, 0x02):
        seeds["heap_%02x" % options] = index_input(options, 1, b"\x01",
                                                   b"\x01" + texts["many_lines"])
    return seeds


# --- Usage files ------------------------------------------------------------------------

# The fuzz target's phrase file: "Uno (Primo)\r\nDue (Sec)\r\n", 24 bytes, stamped
# 2020-01-02 03:04:06.
PHRASE_SIZE = 24
PHRASE_STAMP = ((2020 - 1980) << 25) | (1 << 21) | (2 << 16) | (3 << 11) | (4 << 5) | 3


def usage_file(count, size, stamp, byte_count, bits):
    return struct.pack("<iiII", count, size, stamp, byte_count) + bits


def usage_seeds():
    s, t = PHRASE_SIZE, PHRASE_STAMP
    return {
        "matching_none_used": usage_file(2, s, t, 1, b"\x00"),
        "matching_one_used": usage_file(2, s, t, 1, b"\x02"),
        "matching_all_used": usage_file(2, s, t, 1, b"\x03"),
        "matching_zero_phrases": usage_file(0, s, t, 0, b""),
        "matching_nine": usage_file(9, s, t, 2, b"\xff\x01"),
        "matching_many": usage_file(1000, s, t, 125, b"\xff" * 124 + b"\x7f"),
        "matching_65535": usage_file(65535, s, t, 8192, b"\xff" * 8191 + b"\x7f"),
        "matching_65536": usage_file(65536, s, t, 8192, b"\x01" + b"\x00" * 8191),
        "matching_negative": usage_file(-5, s, t, 1, b"\x01"),
        "high_half_byte_count": usage_file(2, s, t, 0x00010001, b"\x01"),
        "cut_in_bits": usage_file(16, s, t, 2, b"\x01"),
        "cut_in_header": usage_file(2, s, t, 1, b"")[:10],
        "other_stamp": usage_file(2, s, t + 1, 1, b"\x01"),
        "other_size": usage_file(2, s + 1, t, 1, b"\x01"),
        "empty": b"",
    }


# --- Markup texts -----------------------------------------------------------------------

def markup_seeds():
    texts = [
        b"%n%c^S01^C14%o^X25*** ^C15MOTTARIO^C14 *** ^C07v",
        b"^S00^C14SINTASSI:%n^C11MOTTARIO ^C04[^C12NomeFile^C04]",
        b" - ^C15^S01 ^^ ^C02^S00 = la linea sar\x85 vista come una ^C11continuazione",
        b"^C03PPS:^C02 tutte le ^C10linee vuote^C02 saranno saltate.^Y23^C07",
        b"^C13ERRORE: ^C12File \"^C11NIENTE.MOT^C12\" Non Trovato%n",
        b"^C16^S08^X00^X81^Y00^Y44^D00^D01^C-1^CA1^C1 ",
        b"^C 5^C+3^C$F^c12^112^%12",
        b"^D05x^D10^D99",
        b"%N%L%l%b%o%%%",
        b"abc^",
        b"ab^^",
        b"^^^",
        b"^Y43^X80" + b"x" * 200 + b"%n" * 30,
        b"",
    ]
    return {"text%02d" % i: t for i, t in enumerate(texts)}


# --- Command lines ----------------------------------------------------------------------

def command_line_seeds():
    lines = [
        [b"FRASI.MOT", b"/CT10", b"/CA3", b"/CS1"],
        [b"/?"],
        [b"NIENTE.MOT", b"?"],
        [b"/t", b"/r", b"frasi.mot"],
        [b"-ct$F", b"-CA+3", b"/CS8", b"/CT16", b"/CT-1", b"/CT", b"/CTx"],
        [b"/TEST", b"/RESET", b"/T1", b"/", b"-", b"-?"],
        [b"ALTRO.TXT"],
        [b"RO.MOT"],
        [b"DIR.MOT"],
        [b"NIENTE.MOT"],
        [],
        [b"uno.mot", b"due.mot"],
        [b"X" * 300],
        [b"-s", b"-n", b"40", b"-c", b"90%", b"uno.mot", b"10%due.mot"],
        [b"--long", b"--length=0", b"--files", b"--daily", b"DIR"],
        [b"-m", b"(a|b)+$", b"-i", b"--match=[z-a]", b"-n"],
        [b"101%", b"uno.mot", b"50%", b"%", b"1.5%due.mot", b"--show-file", b"--"],
    ]
    return {"args%02d" % i: b"\x00".join(line) for i, line in enumerate(lines)}


def daily_record(year, month, day, phrase, size, stamp, path):
    return (b"MDAY" + struct.pack("<HBBiiII", year, month, day, phrase, size, stamp, len(path)) +
            path)


def daily_seeds():
    good = daily_record(2026, 12, 22, 7, 1234, 0x5D966638, b"/home/io/frasi.mot")
    return {
        "record": good,
        "leap_day": daily_record(2024, 2, 29, 1, 0, 0, b"/frasi.mot"),
        "no_such_day": daily_record(2023, 2, 29, 1, 0, 0, b"/frasi.mot"),
        "empty_path": daily_record(2026, 1, 1, 3, 10, 20, b""),
        "long_path": daily_record(2026, 1, 1, 3, 10, 20, b"/" + b"p" * 4095),
        "too_long_path": daily_record(2026, 1, 1, 3, 10, 20, b"/" + b"p" * 4096),
        "odd_path": daily_record(2026, 1, 1, 3, 10, 20, b"/a\nb\xff\x1b[31m"),
        "phrase_zero": daily_record(2026, 1, 1, 0, 10, 20, b"/f"),
        "negative_size": daily_record(2026, 1, 1, 1, -1, 20, b"/f"),
        "length_past_end": good[:20] + struct.pack("<I", 0xFFFFFFFF) + good[24:],
        "cut_short": good[:-1],
        "one_byte_more": good + b"x",
        "header_only": good[:24],
        "text": b"2026-12-22 7 /home/io/frasi.mot\n",
    }


# --- Cookie lines with their own markup ---------------------------------------------------

def cookie_markup_seeds():
    lines = [
        "\x1b[32m\u300a\u6625\u6653\u300b\x1b[m".encode(),
        "\x1b[35;1m\u4f5c\u8005\x1b[;m \x1b[1;36mx\x1b[0;33my\x1b[22m".encode(),
        b"Calm down, it's *____\b\b\b\bonly* ones and zeroes.",
        b"*_\b_\b_\b_\bthat _\b_\bto* x\bx _\bN",
        b"a\x1b]8;;http://x/\x1b\\link\x1b]8;;\x07b\x1b[2K\x1b[?25l\x1b(B\x1bc",
        b"\x1b[38;5;32m\x1b[48;2;1;2;3;4m\x1b[38:5:1m\x1b[90;97;39;4;24m",
        b"\xc2\x9b31m\xc2\x9d0;t\xc2\x9c\xc2\x85\x01\r\t\x7f\xff\xc3",
        b"\bab\b\b\bc\x1b[K\bx\x1b",
        "e\u0301\be\u0301 \u4e2d\b\u4e2d".encode(),
        b"",
    ]
    return {"line%02d" % i: t for i, t in enumerate(lines)}


# --- Expressions and texts: one byte of the expression's length, the expression, the text ------

def pattern_seeds():
    cases = [
        ("vino", "In vino veritas"),
        ("(a*)*\\1x", "a" * 79 + "bx"),
        ("(a|aa)*c", "a" * 60 + "bc"),
        ("\u043b\u0435\u043d\u0438\u043d", "\u041b\u0415\u041d\u0418\u041d"),
        ("^[[:alpha:]]{2,}$", "\u6625\u7720\u4e0d\u89c9\u6653"),
        ("(ba)\\1|[z-a]", "babau"),
        ("\u03c3\u03bf\u03c6", "\u03a3\u039f\u03a6\u0399\u0391"),
        ("", ""),
    ]
    seeds = {}
    for i, (expression, text) in enumerate(cases):
        e = expression.encode()
        seeds["case%02d" % i] = bytes([len(e)]) + e + text.encode()
    seeds["invalid_utf8"] = b"\x04vin\xff" + b"vino\xc3"
    seeds["nul"] = b"\x03a\x00b" + b"a\x00b"
    return seeds


# --- Screen text: one byte for the width, then text that is also read as operations ------

def console_seeds():
    # A byte for the screen's width (1 + byte % 80), then the text; the same bytes read as
    # operations: a byte (low 3 bits the kind, the rest a length) and what it writes.
    return {
        "scripts": b"\x4f" + "Citt\u00e0 \u4e2d\u6587 cafe\u0301 \U0001F600 \u041b\u0435\u043d\u0438\u043d".encode(),
        "controls": b"\x31\x1b[31mrosso\x1b[m\x07\r\n\x85\xff\xc2\x85\xc2\x9b2J",
        "wide_rows": b"\x4f" + ("\u4e2d" * 60).encode() + b" " + b"x" * 79 + "\U0001F600".encode(),
        "narrow_wide": b"\x00" + ("\u6587" * 5).encode() + b"ab",
        "long_cluster": b"\x09" + ("e" + "\u0301" * 12 + "\U0001F468\u200d\U0001F469\u200d\U0001F467").encode(),
        "operations": b"\x09\x29abcde\x02\x05\x2d" + "\u4e2d\u6587".encode() + b"\x03\x04\x01",
    }


# --- Layout: one byte of width (2 + low 7 bits) and kind (bit 7: a cookie), then the lines ------

def layout_seeds():
    return {
        "latin_80": bytes([78]) + "Chi va piano va sano e va lontano, chi va forte va incontro alla morte. (Popolo)\n".encode(),
        "chinese_50": bytes([48]) + ("\u4e2d\u6587\u7684\u53e5\u5b50\u5f88\u957f" * 12 + " (\u674e\u767d)\n").encode(),
        "cookie_author": bytes([0x80 | 38]) + "Una riga assai lunga, che passa gli ottanta caratteri e deve andare a capo.\n\t\tQualcuno di molto lungo, con un nome che non entra\n".encode(),
        "combining_emoji": bytes([8]) + "perche\u0301 e\u0301 \U0001F600\U0001F600\U0001F600 fine e\u0301e\u0301e\u0301e\u0301e\u0301\n".encode(),
        "long_word": bytes([10]) + ("x" * 100 + " y\n    indentato " + "z" * 30 + "\n").encode(),
        "blanks_and_marks": bytes([3]) + "   \u0301  a  \u0301 b\n\n\n".encode(),
        "invalid_bytes": bytes([0x80 | 5]) + b"\xff\xfe a\x1b[1m b\x08c\n\xe4\xb8\n",
    }


def prints_header(count, encoding=0):
    """A prints file's header laid out as the program writes it, its two hashes left 0 (this
    script has no XXH3): the program takes such a file for a damaged one."""
    return (b"MPRT" + struct.pack("<IQQqqIqIiiIIQQ", 1, 2049, 12, 27, 1577934246, 0,
                                 1577934246, 0, count, 27, 0x50221823, encoding, 0, 0))


def prints_seeds():
    return {
        "empty": b"",
        "text": b"Uno (A)\nDue (B)\nTre (C)\n",
        "magic_only": b"MPRT",
        "header_three": prints_header(3, 1) + b"\x11" * 24,
        "header_three_cut": prints_header(3) + b"\x11" * 20,
        "header_many": prints_header(524280, 2),
        "header_too_many": prints_header(524281) + b"\x00" * 8,
        "header_bad_encoding": prints_header(3, 7) + b"\x22" * 24,
    }


def summary_text(data):
    return struct.pack("<I", len(data)) + data


def summary_version(device, inode, size, seconds, nanoseconds):
    return struct.pack("<QQQQQ", device, inode, size, seconds, nanoseconds)


def summary_member(path, usage, index, flags, phrase, used, count, unshown):
    return (summary_text(path) + summary_text(usage) + summary_text(index) +
            struct.pack("<I", flags) + phrase + used + struct.pack("<ii", count, unshown))


def summary_body(members, key=b"D/fuzz/biscotti\n"):
    """A collection summary of the fuzz target's key without its check sum, which the target
    puts after it."""
    return (b"MOTSUM\x1a\x01" + summary_text(key) + struct.pack("<I", len(members)) +
            b"".join(members))


def summary_seeds():
    cookie = summary_member(b"/fuzz/biscotti/uno", b"/fuzz/biscotti/uno.uso",
                            b"/fuzz/biscotti/uno.uss", 0x102, summary_version(1, 2, 30, 4, 5),
                            summary_version(1, 3, 17, 6, 7), 3, 1)
    text = summary_member(b"/fuzz/biscotti/FRASI.MOT", b"/s/%fuzz%biscotti%FRASI.MOT.uso",
                          b"/s/%fuzz%biscotti%FRASI.MOT.uss", 0, summary_version(1, 4, 900, 8, 9),
                          bytes(40), 40, 40)
    other = summary_member(b"/fuzz/biscotti/leggimi", b"", b"", 0x200,
                           summary_version(1, 5, 12, 10, 11), bytes(40), 0, 0)
    return {
        "empty": summary_body([]),
        "three_members": summary_body([cookie, text, other]),
        "cookie_alone": summary_body([cookie]),
        "other_key": summary_body([cookie], b"D/fuzz/altri\n"),
        "count_past_members": summary_body([cookie])[:-len(cookie)] + cookie[:40],
        "unshown_past_count": summary_body([summary_member(b"/a", b"/a.uso", b"/a.uss", 2,
                                                           bytes(40), bytes(40), 1, 2)]),
        "long_name": summary_body([summary_member(b"/" + b"n" * 4095, b"/u", b"/i", 2,
                                                  bytes(40), bytes(40), 1, 1)]),
    }


def main():
    for target, seeds in (("compressed", {k: b"\x00" + v for k, v in compressed_seeds().items()}),
                          ("text_index", text_index_seeds()),
                          ("cookie_index", cookie_index_seeds()),
                          ("compressed_index", compressed_index_seeds()),
                          ("usage", usage_seeds()),
                          ("markup", markup_seeds()),
                          ("command_line", command_line_seeds()),
                          ("daily", daily_seeds()),
                          ("cookie_markup", cookie_markup_seeds()),
                          ("pattern", pattern_seeds()),
                          ("console", console_seeds()),
                          ("layout", layout_seeds()),
                          ("summary", summary_seeds()),
                          ("prints", prints_seeds())):
        for name, data in seeds.items():
            write(target, name, data)
    # Compressed files read through small heaps too.
    for selector in (0x03, 0x83, 0xBB, 0x02, 0x43):
        write("compressed", "heap_%02x" % selector,
              bytes([selector]) + compress(PHRASE_FILES["many_lines"], selector & 1))


if __name__ == "__main__":
    main()
