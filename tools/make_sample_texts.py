#!/usr/bin/env python3
"""Writes the sample text tables of samples/data/locale: a list of two
language tables (the quick save's messages, and texts that include texts of
the single locale table and of their own table) (languages.txt with english.loc and german.loc), and a wide
table with Cyrillic and Greek texts (wide.wtb). The single table
(data/locale/main.loc, with "GameName" and the window's title) lies in the
sample archive samples/sample.pak, which make_sample_pak (tools/pak, built
with the engine) writes. Run from the source root; the output is committed,
so the engine never needs this script.

Locale table (variable stack record, little-endian): int32 count (the high
16 bits 0: no tree follows), then per entry an int32 byte count, the bytes
"key=text" and one kind byte (3).

Wide table: int32 count, then per string an int32 length in UTF-16 code
units and the code units (UTF-16 LE), each string "key=text"."""
import os
import struct

OUT = os.path.join("samples", "data", "locale")
WRITTEN_KIND = 3


def locale_table(entries):
    data = bytearray(struct.pack("<i", len(entries)))
    for key, text in entries:
        line = f"{key}={text}".encode("latin-1")
        data += struct.pack("<i", len(line)) + line + bytes((WRITTEN_KIND,))
    return bytes(data)


def wide_table(entries):
    data = bytearray(struct.pack("<i", len(entries)))
    for key, text in entries:
        units = f"{key}={text}".encode("utf-16-le")
        data += struct.pack("<i", len(units) // 2) + units
    return bytes(data)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("english.loc", locale_table([
        ("Rank", "Commander"),
        ("Welcome", "Welcome to %include(GameName)%, %include(English;Rank)%!"),
        ("QuickSaved", "Quick save written"),
        ("QuickLoading", "Loading the quick save"),
        ("NoQuickSave", "No quick save yet"),
        # The sample quests (data/quests/queries.txt).
        ("QuestWelcomeCaption", "The Traveller"),
        ("QuestWelcome", "A traveller waits at the gate."),
        ("AnswerDusk", "Show me the dusk"),
        ("AnswerDay", "Bring back the day"),
        ("QuestPatrolCaption", "Patrol"),
        ("QuestPatrol", "Walk the patrol round the pond"),
        ("PatrolPond", "The pond"),
        ("QuestValleyCaption", "The valley"),
        ("QuestValley", "Drive Gorwen's warband from the valley"),
        ("ValleyHold", "hold it"),
        # The valley battle's result screen (data/quests/result.lay).
        ("ValleyWon", "Victory: the valley is free"),
        ("ValleyLost", "Defeat: Gorwen holds the valley"),
        ("GameTime", "Game time"),
        ("Losses", "Losses"),
        ("Kills", "Kills"),
        ("MainMenu", "Main menu"),
    ]))
    write("german.loc", locale_table([
        ("Rank", "Kommandant"),
        ("Welcome", "Willkommen in %include(GameName)%, %include(German;Rank)%!"),
        ("QuickSaved", "Schnell gespeichert"),
        ("QuickLoading", "Schnellstand wird geladen"),
        ("NoQuickSave", "Noch kein Schnellstand"),
        ("QuestWelcomeCaption", "Der Reisende"),
        ("QuestWelcome", "Ein Reisender wartet am Tor."),
        ("AnswerDusk", "Zeig mir die Dämmerung"),
        ("AnswerDay", "Bring den Tag zurück"),
        ("QuestPatrolCaption", "Streife"),
        ("QuestPatrol", "Geh die Streife um den Teich"),
        ("PatrolPond", "Der Teich"),
        ("QuestValleyCaption", "Das Tal"),
        ("QuestValley", "Vertreibe Gorwens Kriegsschar aus dem Tal"),
        ("ValleyHold", "halten es"),
        ("ValleyWon", "Sieg: das Tal ist frei"),
        ("ValleyLost", "Niederlage: Gorwen hält das Tal"),
        ("GameTime", "Spielzeit"),
        ("Losses", "Verluste"),
        ("Kills", "Besiegte Feinde"),
        ("MainMenu", "Hauptmenü"),
    ]))
    # Table files are named relative to the game folder.
    write("languages.txt", (
        "// The language tables: the ID is the language.\n"
        "section.begin\n"
        "   [*] : struct.begin\n"
        "      FileName = data\\locale\\english.loc\n"
        "      ID = English\n"
        "   struct.end\n"
        "   [*] : struct.begin\n"
        "      FileName = data\\locale\\german.loc\n"
        "      ID = German\n"
        "   struct.end\n"
        "section.end\n").encode("ascii"))
    write("wide.wtb", wide_table([
        ("Russian", "Добро пожаловать"),
        ("Greek", "Καλώς ήρθατε"),
    ]))


if __name__ == "__main__":
    main()
