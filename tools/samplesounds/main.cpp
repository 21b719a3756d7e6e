// Synthesizes the sample game folder's sounds and writes their library
// files, the library collection, the sound settings (sound.cfg) and a list
// of ambient threads (threads.txt):
//   make_sample_sounds [game folder]   (default: samples)
// Everything goes to <folder>/data/sounds/. The sounds come from fixed
// formulas and a fixed noise seed, so every run writes the same samples.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// A small deterministic noise source (a 32-bit LCG), white in -1..1.
struct TNoise {
  uint32_t state = 12345;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1.0;
  }
};

struct TSound {
  const char* file;
  int format;  // libsndfile major | minor format
  int rate;
  int channels;
  double seconds;
  // Sample of channel c at time t (seconds), in -1..1.
  std::function<double(double t, int c)> synth;
};

// A one-pole low-pass over white noise.
struct TSoftNoise {
  TNoise noise;
  double last = 0;
  double alpha;
  explicit TSoftNoise(double a, uint32_t seed) : alpha(a) { noise.state = seed; }
  double Next() { return last += alpha * (noise.Next() - last); }
};

double Envelope(double t, double attack, double length) {
  if (t < 0 || t > length) return 0;
  double rise = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  return rise * (1.0 - t / length);
}

bool Write(const std::filesystem::path& folder, const TSound& sound) {
  SF_INFO info{};
  info.samplerate = sound.rate;
  info.channels = sound.channels;
  info.format = sound.format;
  std::filesystem::path path = folder / sound.file;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  if ((sound.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS ||
      (sound.format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III) {
    double quality = 0.3;  // small files: low quality is plenty here
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  const auto frames = int64_t(sound.seconds * sound.rate);
  std::vector<float> data(size_t(frames * sound.channels));
  for (int64_t f = 0; f < frames; ++f)
    for (int c = 0; c < sound.channels; ++c)
      data[size_t(f * sound.channels + c)] = float(std::clamp(sound.synth(double(f) / sound.rate, c), -1.0, 1.0));
  sf_writef_float(file, data.data(), frames);
  sf_close(file);
  std::printf("%s: %lld bytes\n", path.c_str(), static_cast<long long>(std::filesystem::file_size(path)));
  return true;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "Cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %zu bytes\n", path.c_str(), text.size());
  return true;
}

std::string Section(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string text = "section.begin\r\n";
  for (const auto& [key, value] : keys) text += "   " + key + " = " + value + "\r\n";
  return text + "section.end\r\n";
}

// The thread at index of an ambient thread list: its sounds (name and delay) in
// order, looping, the height band from low to high (used only for Air,
// whose wind fades as the camera climbs); the Air thread plays at once.
std::string Thread(int index, const std::string& name, const std::vector<std::pair<std::string, int>>& sounds,
                   bool band, const std::string& low, const std::string& high) {
  const std::string in = "   ", in2 = "      ", in3 = "         ";
  std::string text = in + std::to_string(index) + " : struct.begin\r\n" + in2 + "SoundCollection : struct.begin\r\n";
  for (size_t i = 0; i < sounds.size(); ++i)
    text += in3 + std::to_string(i) + " : struct.begin\r\n" + in3 + "   SoundName = " + sounds[i].first + "\r\n" + in3 +
            "   Delay = " + std::to_string(sounds[i].second) + "\r\n" + in3 + "   Volume = 1\r\n" + in3 +
            "   Frequency = -1\r\n" + in3 + "struct.end\r\n";
  text += in2 + "struct.end\r\n";
  const std::pair<std::string, std::string> keys[] = {{"ThreadName", name},
                                                      {"Loops", "True"},
                                                      {"Playing", band ? "True" : "False"},
                                                      {"RangeLow", low},
                                                      {"RangeHigh", high},
                                                      {"RangeUse", band ? "True" : "False"},
                                                      {"RangeVolume", band ? "0" : "255"},
                                                      {"ActiveSoundIndex", "0"}};
  for (const auto& [key, value] : keys) text += in2 + key + " = " + value + "\r\n";
  return text + in + "struct.end\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = std::filesystem::path(argc > 1 ? argv[1] : "samples") / "data" / "sounds";
  std::filesystem::create_directories(folder);

  TSoftNoise flapNoise(0.25, 7), waterNoise(0.08, 11), windNoise(0.02, 13), hitNoise(0.5, 17), bowNoise(0.15, 19);
  double windSlow = 0;
  const int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::vector<TSound> sounds = {
      // A plain 440 Hz tone: what tests listen for.
      {"tone.wav", pcm16, 22050, 1, 1.0, [](double t, int) { return 0.5 * std::sin(2 * Pi * 440 * t); }},
      // Cloth in the wind: three soft bursts of noise, loopable.
      {"flap.wav", pcm16, 22050, 1, 0.9,
       [&](double t, int) {
         double e = 0;
         for (double at : {0.0, 0.3, 0.55}) e += Envelope(t - at, 0.02, 0.22);
         return 0.8 * e * flapNoise.Next();
       }},
      // A chime, MS-ADPCM compressed.
      {"chime.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 1, 0.8,
       [](double t, int) {
         return 0.4 * std::exp(-4 * t) * (std::sin(2 * Pi * 880 * t) + 0.5 * std::sin(2 * Pi * 1320 * t));
       }},
      // A soft stereo chord, Ogg Vorbis.
      {"music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 2.0,
       [](double t, int c) {
         double a = c == 0 ? 220 : 277.18, b = c == 0 ? 329.63 : 440;
         return 0.25 * Envelope(t, 0.3, 2.0) * (std::sin(2 * Pi * a * t) + std::sin(2 * Pi * b * t));
       }},
      // Bird chirps, a stereo MP3 (the engine reports every MP3 as mono).
      {"bird.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 1.2,
       [](double t, int c) {
         double local = std::fmod(t, 0.3);
         double f = 2500 + 6000 * local;
         double e = local < 0.12 ? std::sin(Pi * local / 0.12) : 0;
         return (c == 0 ? 0.4 : 0.3) * e * std::sin(2 * Pi * f * local);
       }},
      // A brook: murmuring noise, loopable.
      {"water.wav", pcm16, 11025, 1, 2.0,
       [&](double t, int) {
         double swell = 0.6 + 0.4 * std::sin(2 * Pi * t / 2.0);
         return 1.6 * swell * waterNoise.Next();
       }},
      // Wind: slow, deep noise rising and falling.
      {"wind.wav", pcm16, 11025, 1, 3.0,
       [&](double t, int) {
         windSlow += 0.002 * (windNoise.Next() - windSlow);
         return 3.0 * std::sin(Pi * t / 3.0) * windNoise.Next() + windSlow;
       }},
      // Crickets: trains of three short 4.2 kHz chirps, twice a second.
      {"crickets.wav", pcm16, 22050, 1, 2.0,
       [](double t, int) {
         const double local = std::fmod(t, 0.5);
         double e = 0;
         for (double at : {0.0, 0.06, 0.12}) e += Envelope(local - at, 0.005, 0.035);
         return 0.6 * e * std::sin(2 * Pi * 4200 * t);
       }},
      // The fights: a blow landing (a sharp burst of noise over a low
      // thump), a bow loosing (a plucked string and the arrow's hiss) and
      // a fall (a groan sliding down over a thud).
      {"hit.wav", pcm16, 22050, 1, 0.55,
       [&](double t, int) {
         return 0.55 * std::exp(-25 * t) * hitNoise.Next() + 0.4 * std::exp(-12 * t) * std::sin(2 * Pi * 95 * t);
       }},
      {"bow.wav", pcm16, 22050, 1, 0.6,
       [&](double t, int) {
         const double pluck = std::exp(-9 * t) * (std::sin(2 * Pi * 196 * t) + 0.4 * std::sin(2 * Pi * 392 * t));
         return 0.5 * pluck + 0.6 * Envelope(t - 0.03, 0.05, 0.4) * bowNoise.Next();
       }},
      {"death.wav", pcm16, 22050, 1, 0.9,
       [](double t, int) {
         // The groan's pitch falls from 220 to 110 Hz over 0.9 s (its phase is
         // the integral of that frequency); the body lands at 0.7 s.
         const double phase = 2 * Pi * (220 * t - (110 / 0.9) * t * t / 2);
         const double groan = Envelope(t, 0.05, 0.75) * (std::sin(phase) + 0.3 * std::sin(2 * phase));
         const double thud = t >= 0.7 ? std::exp(-18 * (t - 0.7)) * std::sin(2 * Pi * 70 * (t - 0.7)) : 0;
         return 0.45 * groan + 0.8 * thud;
       }},
  };
  for (const TSound& sound : sounds)
    if (!Write(folder, sound)) return 1;

  const std::string effects =
      Section({{"Name", "Flap"},
               {"Path", "data\\sounds\\flap.wav"},
               {"DefPriority", "1"},
               {"DefSoundGroup", "1"},
               {"DefNbLoops", "2"},
               {"DefRandomOffset", "100"},
               {"VolumeGroup", "svgSFX"}}) +
      Section({{"Name", "Tone"}, {"Path", "data\\sounds\\tone.wav"}, {"VolumeGroup", "svgInterface"}}) +
      Section({{"Name", "Chime"}, {"Path", "data\\sounds\\chime.wav"}, {"VolumeGroup", "svgInterface"}}) +
      Section({{"Name", "Music"}, {"Path", "data\\sounds\\music.ogg"}, {"VolumeGroup", "svgMusic"}}) +
      Section({{"Name", "Hit"}, {"Path", "data\\sounds\\hit.wav"}, {"VolumeGroup", "svgSFX"}}) +
      Section({{"Name", "Bow"}, {"Path", "data\\sounds\\bow.wav"}, {"VolumeGroup", "svgSFX"}}) +
      Section({{"Name", "Death"}, {"Path", "data\\sounds\\death.wav"}, {"VolumeGroup", "svgSFX"}});
  const std::string ambient =
      Section({{"Name", "Water"},
               {"Path", "data\\sounds\\water.wav"},
               {"DefNbLoops", "2"},
               {"VolumeGroup", "svgAmbient"}}) +
      Section({{"Name", "Wind"}, {"Path", "data\\sounds\\wind.wav"}, {"VolumeGroup", "svgAmbient"}}) +
      Section({{"Name", "Birds"}, {"Path", "data\\sounds\\bird.mp3"}, {"VolumeGroup", "svgAmbient"}}) +
      Section({{"Name", "Crickets"},
               {"Path", "data\\sounds\\crickets.wav"},
               {"DefNbLoops", "2"},
               {"VolumeGroup", "svgAmbient"}});
  const std::string collection =
      Section({{"NameLibrary", "Effects"}, {"FileNameLibrary", "data\\sounds\\effects.txt"}}) +
      Section({{"NameLibrary", "Ambient"}, {"FileNameLibrary", "data\\sounds\\ambient.txt"}});
  // The sound settings: 16 channels, the forest's reverb, and sound group 1
  // (the standards' flapping) ducking all but its nearest emitter.
  const std::string settings = Section({{"MaxChannels", "16"},
                                        {"Environment", "seForest"},
                                        {"UpdateFrequency", "20"},
                                        {"groups[1].enabled", "True"},
                                        {"groups[1].power", "1"}});
  // The ambient threads the sample map's start state reads: the map's own
  // "Air", and the birds of the "Forest" by day and the "Night"'s
  // crickets, both stopped until a script starts them.
  const std::string threads = "section.begin\r\n" + Thread(0, "Air", {{"Wind", 1}, {"Birds", 3}}, true, "0", "60") +
                              Thread(1, "Forest", {{"Birds", 2}, {"Birds", 5}}, false, "-100", "100") +
                              Thread(2, "Night", {{"Crickets", 0}}, false, "-100", "100") + "section.end\r\n";
  const std::string header = "// Written by make_sample_sounds (tools/samplesounds).\r\n";
  if (!WriteText(folder / "effects.txt", header + effects) || !WriteText(folder / "ambient.txt", header + ambient) ||
      !WriteText(folder / "libraries.txt", header + collection) ||
      !WriteText(folder / "sound.cfg", header + settings) || !WriteText(folder / "threads.txt", header + threads))
    return 1;
  return 0;
}
