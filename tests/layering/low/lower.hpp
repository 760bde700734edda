#pragma once
#include <vector>
#include "high/upper.hpp"
