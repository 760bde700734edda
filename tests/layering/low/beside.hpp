#pragma once
#include "lower.hpp"
