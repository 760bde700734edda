#pragma once
#include "low/lower.hpp"
#include "../low/beside.hpp"
