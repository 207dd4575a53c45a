// The bake run: the whole life of the tool, from sampling both desks to the
// wait for a key press. Its result is the exit status.
#pragma once

int RunBake();
