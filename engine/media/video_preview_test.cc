#include "engine/media/video_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/test_dir.h"
#include "engine/media/testing_media.h"

namespace orvane::media {
namespace {

using testing::MakeVideo;

// Frame i of a fixture video has luma 16 + 20 i; in RGB that grey is (luma - 16) × 255 / 219.
int GreyOfFrame(int i) { return (std::min(235, 16 + 20 * i) - 16) * 255 / 219; }

TEST(VideoPreview, CapturesTheFrameAtOneSecondOrTenPercent) {
  TestDir dir;
  struct Case {
    const char* name;
    int width, height, frames, fps;
    double duration;
    int frame;  // which frame the thumbnail shows
    int thumb_w, thumb_h;
  };
  const std::vector<Case> cases = {
      // Up to one second long: the first frame.
      {"half a second", 64, 48, 5, 10, 0.5, 0, 64, 48},
      // 10 % of 5 s is 0.5 s.
      {"five seconds", 64, 48, 50, 10, 5, 5, 64, 48},
      // A minute: one second in.
      {"a minute", 64, 48, 600, 10, 60, 10, 64, 48},
      // Above 1000 pixels on the longer side: scaled to 800.
      {"1280x720", 1280, 720, 3, 10, 0.3, 0, 800, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string video =
        MakeVideo(dir / (std::string(c.name) + ".mp4"), c.width, c.height, c.frames, c.fps);
    ASSERT_FALSE(video.empty());
    Result<VideoPreviewResult> preview = VideoPreview(video);
    ASSERT_TRUE(preview.ok()) << preview.status().ToString();
    EXPECT_EQ(preview->width, c.width);
    EXPECT_EQ(preview->height, c.height);
    EXPECT_NEAR(preview->duration, c.duration, 0.02);
    ASSERT_TRUE(preview->thumbnail.has_value());
    EXPECT_EQ(preview->thumbnail->width, c.thumb_w);
    EXPECT_EQ(preview->thumbnail->height, c.thumb_h);
    const testing::Pixel p =
        testing::WebpPixel(preview->thumbnail->bytes, c.thumb_w / 2, c.thumb_h / 2);
    EXPECT_NEAR(p.g, GreyOfFrame(c.frame), 8);
  }
}

TEST(VideoPreview, SmallVideosAreCappedAt800OnEachSide) {
  // At most 1000 pixels on the longer side and small in bytes: no scaling, but neither side
  // above 800 (the picture is squeezed, as the interface draws it).
  TestDir dir;
  const std::string video = MakeVideo(dir / "wide.mp4", 960, 160, 2, 10);
  ASSERT_FALSE(video.empty());
  ASSERT_LE(video.size(), 262'144u);
  Result<VideoPreviewResult> preview = VideoPreview(video);
  ASSERT_TRUE(preview.ok() && preview->thumbnail.has_value()) << preview.status().ToString();
  EXPECT_EQ(preview->thumbnail->width, 800);
  EXPECT_EQ(preview->thumbnail->height, 160);
}

TEST(VideoPreview, TurnedVideosAreShownUpright) {
  TestDir dir;
  for (int rotate : {90, 270}) {
    SCOPED_TRACE(rotate);
    const std::string video = MakeVideo(dir / "turned.mp4", 64, 48, 3, 10, rotate);
    ASSERT_FALSE(video.empty());
    Result<VideoPreviewResult> preview = VideoPreview(video);
    ASSERT_TRUE(preview.ok() && preview->thumbnail.has_value()) << preview.status().ToString();
    EXPECT_EQ(preview->width, 48);
    EXPECT_EQ(preview->height, 64);
    EXPECT_EQ(preview->thumbnail->width, 48);
    EXPECT_EQ(preview->thumbnail->height, 64);
    EXPECT_EQ(testing::WebpPixel(preview->thumbnail->bytes, 47, 63).a, 255);
  }
}

TEST(VideoPreview, SoundOnlyHasNoPictureButADuration) {
  // Ogg and WebM files of sound alone are named like videos and reach the video preview.
  TestDir dir;
  const std::string audio = testing::MakeAudio(dir / "a.mka", 3);
  ASSERT_FALSE(audio.empty());
  Result<VideoPreviewResult> preview = VideoPreview(audio);
  ASSERT_TRUE(preview.ok()) << preview.status().ToString();
  EXPECT_FALSE(preview->thumbnail.has_value());
  EXPECT_EQ(preview->width, 0);
  EXPECT_EQ(preview->height, 0);
  EXPECT_NEAR(preview->duration, 3, 0.05);
}

TEST(VideoPreview, DamagedOrHostileFilesFail) {
  TestDir dir;
  const std::string video = MakeVideo(dir / "v.mp4", 64, 48, 30, 10);
  ASSERT_FALSE(video.empty());
  const std::string secret = dir / "secret.txt";
  ASSERT_TRUE(WriteFile(secret, "do not read"));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"zero bytes", ""},
      {"text", std::string(10000, 'a')},
      // The index of an MP4 written in one pass is at its end.
      {"truncated mp4", video.substr(0, video.size() / 2)},
      {"a picture", testing::PngOf(testing::MakePixels(32, 32))},
      // Playlists name other files; nothing but the given bytes may be read.
      {"hls playlist",
       "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile://" + secret + "\n#EXT-X-ENDLIST\n"},
      {"concat list", "ffconcat version 1.0\nfile '" + secret + "'\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Result<VideoPreviewResult> preview = VideoPreview(bytes);
    EXPECT_FALSE(preview.ok());
    EXPECT_FALSE(preview.status().message().empty());
  }
}

TEST(VideoPreview, GivesUpAtItsDeadline) {
  TestDir dir;
  const std::string video = MakeVideo(dir / "v.mp4", 64, 48, 30, 10);
  Result<VideoPreviewResult> preview =
      VideoPreview(video, Deadline::In(std::chrono::milliseconds(0)));
  EXPECT_FALSE(preview.ok());
  EXPECT_EQ(preview.status().kind(), ErrorKind::kUnavailable);
}

}  // namespace
}  // namespace orvane::media
