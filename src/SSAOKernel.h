#pragma once
// The random directions of the occlusion pass: a cosine-weighted hemisphere kernel around +z and the 4 x 4 noise
// of rotation vectors, both drawn from one process-wide Mersenne Twister seeded once from a random device.

#include <cstdint>
#include <random>
#include <vector>

#include <glm/vec3.hpp>

// A float between min and max, both ends possible; each call takes two outputs of the process-wide generator.
float RandomFloat(float min, float max);

// What RandomFloat makes of two generator outputs, x1 drawn first: (x1 + x2 * 2^32) / 2^64 scaled into the range.
float DrawFromOutputs(uint32_t x1, uint32_t x2, float min, float max);

// A copy of the generator behind RandomFloat, so that a caller can tell what the draws consumed; the generator
// itself is never handed out, so nothing can reseed it.
std::mt19937 RandomEngineState();

// Maps u and v (each between 0 and 1) to a point of the unit disk, keeping uniform inputs uniform over the disk.
void ConcentricSampleDisk(float u, float v, float* x, float* y);

// The kernel sample of two uniform draws: their disk point lifted onto the +z hemisphere.
glm::vec3 KernelSample(float u, float v);

// Replaces the kernel with n new unit samples of the +z hemisphere.
void GenerateKernel(uint32_t n, std::vector<glm::vec3>& kernel);

// Appends the 16 noise vectors: x and y between -1 and 1, z exactly 0, not normalised.
void GenerateNoise(std::vector<glm::vec3>& noise);
