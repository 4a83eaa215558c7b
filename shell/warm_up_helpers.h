// Helper processes of the warm-up. A driver that rasterises on the CPU builds its code for every
// program and state when a draw first needs it, and keeps that code per context, in memory and in
// its cache on disk. The first start on a new machine or driver spends most of its load there, on
// one thread. Helpers load the same production beside the player and each draw a share of the
// warm-up, so that the player's own warm-up then reads most of that code from the driver's cache.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "base/disk_cache.h"

struct QuarnRenderBuffer;
struct QuarnCapabilities;

// The environment variable that makes a player process a helper: the number of its descriptor of
// the tickets' pipe. A ticket is a byte; ticket k stands for the k-th scene of WarmUpOrder, and
// whoever reads it draws that scene, so the processes share the scenes as each gets free.
constexpr char kWarmUpTicketsVariable[] = "QUARN_WARM_UP_TICKETS";
constexpr int kWarmUpTickets = 255;       // the scenes beyond are drawn by the player's whole warm-up
// "off" or "0": no helpers (the warm-up runs in the player alone, as on any other driver).
constexpr char kWarmUpHelpersSwitch[] = "QUARN_WARM_UP_HELPERS";
constexpr int kMaxWarmUpParts = 4;        // processes drawing the warm-up together, the player included
constexpr double kWarmUpHelperWaitMs = 30000.0;  // the longest the player waits for its helpers

struct QuarnWarmUpHelpers {
    int32_t parts;                        // processes drawing the warm-up; 1 = the player alone
    int tickets;                          // the read end of the tickets' pipe, -1 none
    pid_t pids[kMaxWarmUpParts];          // the helpers (entry 0, the player's, unused), 0 = none
    bool primedKnown;                     // primed names a key: a whole warm-up notes it
    QuarnCacheKey primed;                 // this driver, its cache, the production and the settings
};

// In a helper: the descriptor of its tickets from the environment; false in the player (or for a
// value that names no pipe).
bool ReadWarmUpTickets (QuarnWarmUpHelpers* helpers);

// Draws the scenes of the tickets this process takes, until none are left.
void WarmUpTicketScenes (QuarnWarmUpHelpers* helpers, QuarnRenderBuffer* state);

// How many processes should draw the warm-up of a start on this driver: 1 unless the driver builds
// its code on the CPU (llvmpipe) with its cache on disk, and this process may use more than one
// core (at most kMaxWarmUpParts).
int32_t WarmUpPartsFor (const char* renderer, int usableCores);

// Starts the helpers of the player's warm-up, when this driver gains from them and its cache does
// not already hold a whole warm-up of the same production with the same settings: each a player
// of its own, headless and silent, on the archive in the working folder. Settings are the player's
// final ones (after the dialog). Afterwards helpers->parts is the number of shares (1: none).
void StartWarmUpHelpers (QuarnWarmUpHelpers* helpers, const QuarnRenderBuffer* state, const char* archive);

// Waits until every helper has ended (kWarmUpHelperWaitMs at most, then ends those left).
void WaitForWarmUpHelpers (QuarnWarmUpHelpers* helpers);

// After the player's whole warm-up: the driver's cache now holds it, so the next start with the
// same production and settings needs no helpers.
void NoteWarmUpPrimed (const QuarnWarmUpHelpers* helpers);
