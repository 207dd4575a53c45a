// The command line: --help and --version as the first argument answer and
// end; every other argument is ignored and the run bakes as without it.
#include <gtest/gtest.h>

#include "game_folder.h"

namespace {

const std::string kHelpText =
    "Usage: deskbake [--help | --version]\n"
    "\n"
    "Re-colours a game's interface images toward its installed desk. Run it\n"
    "with no arguments in the game's folder (the one that holds common/ and\n"
    "ui/): it bakes every ui/raw/*.png into ui/, writes ui/config.txt and\n"
    "waits for a key press.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Either option counts only as the first argument. Any other argument is\n"
    "ignored and the tool bakes as usual.\n";
// The build passes the project's version, as it does to the tool.
const std::string kVersionText = std::string("deskbake ") + DESKBAKE_VERSION + "\n";

// A folder the tool would bake: desks, a material and no outputs yet.
void PrepareBake(GameFolder& game) {
    game.SetDeskColors(kStock, kFelt);
    game.AddMaterial("icon.png", PatternPicture(5, 5, 4));
}

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }

struct OptionCase {
    ArgumentsCase call;
    std::string out;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.call.name; }

class InformationOption : public ::testing::TestWithParam<OptionCase> {};

// Standard input is closed: a pause would print its prompt and show here.
TEST_P(InformationOption, PrintsAndEndsWithoutTouchingTheFolder) {
    GameFolder game;
    PrepareBake(game);

    const ToolRun run = game.Run(GetParam().call.arguments);

    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(game.Names(""), (std::vector<std::string>{"common", "ui"}));
    EXPECT_EQ(game.Names("ui"), std::vector<std::string>{"raw"});
}

INSTANTIATE_TEST_SUITE_P(
    FirstArgument, InformationOption,
    ::testing::Values(OptionCase{{"Help", {"--help"}}, kHelpText},
                      OptionCase{{"Version", {"--version"}}, kVersionText},
                      OptionCase{{"HelpBeforeOthers", {"--help", "--version", "x"}}, kHelpText},
                      OptionCase{{"VersionBeforeOthers", {"--version", "--help"}}, kVersionText}),
    [](const auto& info) { return std::string(info.param.call.name); });

class IgnoredArguments : public ::testing::TestWithParam<ArgumentsCase> {};

// Against a run without arguments in a folder alike; standard input empty
// instead of closed makes no difference either.
TEST_P(IgnoredArguments, BakeAsWithoutThem) {
    GameFolder plainGame;
    PrepareBake(plainGame);
    const ToolRun plain = plainGame.Run();
    GameFolder game;
    PrepareBake(game);

    const ToolRun run = game.Run(GetParam().arguments, StandardInput::kEmpty);

    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(run.out, DeskTranscript(false) + MaterialLine("icon.png") + kPauseTranscript);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(game.Names("ui"), (std::vector<std::string>{"config.txt", "icon.png", "raw"}));
    EXPECT_EQ(ReadFileBytes(game / "ui/icon.png"), ReadFileBytes(plainGame / "ui/icon.png"));
    EXPECT_EQ(ReadFileBytes(game / "ui/config.txt"), kFeltSettings);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, IgnoredArguments,
    ::testing::Values(ArgumentsCase{"Unknown", {"--bogus"}}, ArgumentsCase{"OptionSecond", {"x", "--help"}},
                      ArgumentsCase{"OtherCase", {"--HELP"}}, ArgumentsCase{"ShortForm", {"-h"}},
                      ArgumentsCase{"OptionWithValue", {"--version=1"}},
                      ArgumentsCase{"FormatsAndEmpty", {"x", "%s%n", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
