// Bytes as a rules file: read by the game's JSON reader and applied to the built-in rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "rules.h"
#include "zeph/utils/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value document;
    std::string error;
    Rules rules(zeph::Logger("rules", nullptr, zeph::Fatal));
    if (zeph::parseJson(text, document, error)) rules.load(document);
    // What the battle derives from the numbers at once.
    for (unsigned job = 0; job < Job::Count; ++job) {
        Hero hero;
        hero.job = job;
        hero.level = 99;
        (void)rules.maxHp(hero);
        for (unsigned spell = 0; spell < Spell::Count; ++spell) (void)rules.spellPowerFor(spell, hero);
    }
    return 0;
}
