// The command line: --help and --version as the first argument answer and
// end; every other argument is ignored and the run bakes as without it.
#include <gtest/gtest.h>

#include "game_folder.h"

namespace {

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

enum class Answer { kHelp, kVersion };

struct OptionCase {
    ArgumentsCase call;
    Answer answer;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.call.name; }

// What matters of the help text, without a copy of it: it opens with the
// usage line, names each option at the start of a line of its own, and ends
// its last line.
void ExpectHelpText(const std::string& out) {
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Usage: deskbake [--help | --version]\n");
    for (const char* option : {"\n  --help ", "\n  --version "}) {
        EXPECT_NE(out.find(option), std::string::npos) << "no line for" << option;
    }
    EXPECT_EQ(out.back(), '\n');
}

class InformationOption : public ::testing::TestWithParam<OptionCase> {};

// Standard input is closed: a pause would print its prompt and show here.
// An option first answers as it does alone, whatever follows it.
TEST_P(InformationOption, PrintsAndEndsWithoutTouchingTheFolder) {
    GameFolder game;
    PrepareBake(game);
    const std::vector<std::string>& arguments = GetParam().call.arguments;

    const ToolRun run = game.Run(arguments);

    if (GetParam().answer == Answer::kHelp) {
        ExpectHelpText(run.out);
    } else {
        EXPECT_EQ(run.out, kVersionText);
    }
    if (arguments.size() > 1) {
        GameFolder alone;
        EXPECT_EQ(run.out, alone.Run({arguments.front()}).out) << "not the answer to the option alone";
    }
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(game.Names(""), (std::vector<std::string>{"common", "ui"}));
    EXPECT_EQ(game.Names("ui"), std::vector<std::string>{"raw"});
}

INSTANTIATE_TEST_SUITE_P(
    FirstArgument, InformationOption,
    ::testing::Values(OptionCase{{"Help", {"--help"}}, Answer::kHelp},
                      OptionCase{{"Version", {"--version"}}, Answer::kVersion},
                      OptionCase{{"HelpBeforeOthers", {"--help", "--version", "x"}}, Answer::kHelp},
                      OptionCase{{"VersionBeforeOthers", {"--version", "--help"}}, Answer::kVersion}),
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
