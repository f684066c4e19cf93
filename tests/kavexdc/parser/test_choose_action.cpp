/*
 * Checks that choose_action returns the setting of the most important threat in a list and ignore
 * for an empty list. Importance follows by_importance, from 9 down to 1, and the order and repeats
 * within the list do not matter. Threats outside the enum, and an empty list given to
 * get_important_threat, are rejected with exceptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kavexdc/parser/choose_action.h"

using namespace kavex::conclusion;

namespace {

// From most to least important.
const std::vector<threat_type> by_importance = {threat_infected,  threat_modification, threat_probably_infected,
                                                threat_immunized, threat_dialer,       threat_riskware,
                                                threat_hacktool,  threat_adware,       threat_joke};

// Only the given threat leads to `wanted`; every other one to `other`.
settings_t only(threat_type t, action_type wanted, action_type other) {
    settings_t s;
    // Every slot is filled first, so a lookup of the wrong threat returns `other` and the test
    // fails.
    s.threats.fill(other);
    s.threats[t] = wanted;
    return s;
}

} // namespace

TEST(ChooseAction, NoThreatIgnoresWhateverTheSettings) {
    settings_t s;
    s.incurable = action_remove;
    s.threats.fill(action_cure);
    // Even an empty list with every action set must give ignore.
    EXPECT_EQ(action_ignore, choose_action(s, {}));
}

// Every action a setting can hold is handed back as it is, for every threat.
TEST(ChooseAction, OneThreatTakesItsSetting) {
    const action_type actions[] = {action_cure,   action_remove, action_move,
                                   action_rename, action_ignore, action_report};
    // The `other` action always differs from `a`, so a result equal to `a` can only come from
    // threat t.
    for (threat_type t : by_importance)
        for (action_type a : actions)
            EXPECT_EQ(a, choose_action(only(t, a, a == action_cure ? action_remove : action_cure), {t}))
                << "threat " << t << " action " << a;
}

TEST(ChooseAction, ImportanceOrder) {
    // The first threat scores 9 and the last scores 1.
    for (std::size_t i = 0; i < by_importance.size(); ++i)
        EXPECT_EQ(static_cast<int>(by_importance.size() - i), threat_importance(by_importance[i]));

    // Every pair, in both orders: the more important one decides.
    for (std::size_t i = 0; i < by_importance.size(); ++i)
        for (std::size_t j = i + 1; j < by_importance.size(); ++j) {
            const threat_type strong = by_importance[i], weak = by_importance[j];
            const settings_t s = only(strong, action_move, action_report);
            EXPECT_EQ(action_move, choose_action(s, {strong, weak})) << strong << "," << weak;
            EXPECT_EQ(action_move, choose_action(s, {weak, strong})) << weak << "," << strong;
        }

    // The whole list in every rotation and reversed.
    std::vector<threat_type> all = by_importance;
    const settings_t s = only(threat_infected, action_remove, action_cure);
    for (std::size_t r = 0; r < all.size(); ++r) {
        // The rotation comes before each check, so after nine turns every threat has been first
        // once and the list is back in its starting order.
        std::rotate(all.begin(), all.begin() + 1, all.end());
        EXPECT_EQ(action_remove, choose_action(s, all));
        std::vector<threat_type> reversed(all.rbegin(), all.rend());
        EXPECT_EQ(action_remove, choose_action(s, reversed));
    }
}

TEST(ChooseAction, ExamplesAndRepeats) {
    settings_t s;
    // Slot t gets action t % 6, so nearby slots hold different actions and the expected slot shows
    // which threat won.
    for (std::size_t t = 0; t < threat_type_count; ++t)
        s.threats[t] = static_cast<action_type>(t % 6);
    EXPECT_EQ(s.threats[2], choose_action(s, {threat_adware, threat_infected, threat_joke}));
    EXPECT_EQ(s.threats[4], choose_action(s, {threat_joke, threat_adware}));
    EXPECT_EQ(s.threats[0], choose_action(s, {threat_probably_infected, threat_probably_infected}));
    // A repeated threat counts once; dialer ranks above joke and adware.
    EXPECT_EQ(threat_dialer, get_important_threat({threat_joke, threat_dialer, threat_adware, threat_dialer}));
}

TEST(ChooseAction, ThreatOutsideTheTypesIsRefused) {
    const settings_t s;
    // Values both above and below the enum are refused, even when a valid threat comes first.
    EXPECT_THROW(choose_action(s, {static_cast<threat_type>(9)}), std::out_of_range);
    EXPECT_THROW(choose_action(s, {threat_joke, static_cast<threat_type>(-1)}), std::out_of_range);
    // An empty list gives choose_action ignore, but get_important_threat has no threat to return,
    // so it throws.
    EXPECT_THROW(get_important_threat({}), std::invalid_argument);
}
