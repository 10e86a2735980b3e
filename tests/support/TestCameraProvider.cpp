/*
 * Implements a GStreamer device provider whose cameras come from a list the tests can change. The
 * C++ functions at the end reach the provider through its factory and edit the list, while
 * GStreamer calls the provider's virtual methods, which read the same list. Registration must come
 * first, since it makes the provider findable by name. A change is announced at once when the
 * provider is started, and otherwise shows up at the next start or probe.
 */
#include "tests/support/TestCameraProvider.h"

#include "platform/media/GstRef.h"

#include <algorithm>
#include <gst/gst.h>
#include <vector>

using platform::CapsRef;
using platform::DeviceRef;
using platform::OwnedStructure;

namespace {

// GObject treats a pointer to the instance as a pointer to its parent type, so the parent has to
// stay the first member.
struct TestCamera {
    GstDevice parent;
};
struct TestCameraClass {
    GstDeviceClass parentClass;
};

struct CameraList {
    std::vector<DeviceRef> cameras;
};

struct TestCameraDeviceProvider {
    GstDeviceProvider parent;
    // GObject allocates the instance as zeroed memory without running C++ constructors, so the
    // vector sits behind a pointer that the init function fills and finalizeProvider() deletes.
    CameraList* list;
};
struct TestCameraDeviceProviderClass {
    GstDeviceProviderClass parentClass;
};

G_DEFINE_TYPE(TestCamera, qmo_test_camera, GST_TYPE_DEVICE)
G_DEFINE_TYPE(TestCameraDeviceProvider, qmo_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

// The device's virtual method hands its caller the new element's floating reference.
GstElement* createCameraElement(GstDevice*, const gchar* name)
{
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    // The factory gives null when the videotestsrc plugin is not available, and the caller then
    // receives that null.
    if (source)
        g_object_set(source, "is-live", TRUE, nullptr);
    return source;
}

void qmo_test_camera_class_init(TestCameraClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = createCameraElement;
}

void qmo_test_camera_init(TestCamera*) {}

// Builds one raw video format with its frame rates as a list of fractions: rates {30, 15} become
// 30/1 and 15/1. The list takes over each fraction and the structure takes over the list, so
// neither value is unset here.
GstStructure* formatStructure(int width, int height, std::initializer_list<int> rates)
{
    GValue rateList = G_VALUE_INIT;
    g_value_init(&rateList, GST_TYPE_LIST);
    for (const int rate : rates) {
        GValue fraction = G_VALUE_INIT;
        g_value_init(&fraction, GST_TYPE_FRACTION);
        gst_value_set_fraction(&fraction, rate, 1);
        gst_value_list_append_and_take_value(&rateList, &fraction);
    }
    GstStructure* structure = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width",
                                                G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    gst_structure_take_value(structure, "framerate", &rateList);
    return structure;
}

CapsRef cameraCaps()
{
    // Appending hands each structure over to the caps, so they are freed with the caps and not
    // here.
    CapsRef caps = CapsRef::adopt(gst_caps_new_empty());
    gst_caps_append_structure(caps.get(), formatStructure(640, 480, {30, 15}));
    gst_caps_append_structure(caps.get(), formatStructure(1280, 720, {30}));
    gst_caps_append_structure(caps.get(), formatStructure(1920, 1080, {30}));
    gst_caps_append_structure(caps.get(), formatStructure(2560, 1440, {30}));
    return caps;
}

DeviceRef newCamera(const QString& uniqueID, const QString& name)
{
    const CapsRef caps = cameraCaps();
    // The provider keeps its cameras, and they their caps, for the whole process, as the factory keeps
    // the provider.
    GST_MINI_OBJECT_FLAG_SET(caps.get(), GST_MINI_OBJECT_FLAG_MAY_BE_LEAKED);
    const OwnedStructure properties(
        gst_structure_new("properties", qmotest::TestCameraProvider::UniqueIDProperty, G_TYPE_STRING,
                          uniqueID.toUtf8().constData(), "device.api", G_TYPE_STRING, "test", nullptr));
    DeviceRef camera = DeviceRef::adopt(static_cast<GstDevice*>(
        g_object_new(qmo_test_camera_get_type(), "display-name", name.toUtf8().constData(), "device-class",
                     "Video/Source", "caps", caps.get(), "properties", properties.get(), nullptr)));
    GST_OBJECT_FLAG_SET(camera.get(), GST_OBJECT_FLAG_MAY_BE_LEAKED);
    return camera;
}

QString uniqueIDOf(GstDevice* camera)
{
    // The device returns a structure the caller must free, and its string lives inside it;
    // fromUtf8() copies the text before the structure goes.
    const OwnedStructure properties(gst_device_get_properties(camera));
    return QString::fromUtf8(
        gst_structure_get_string(properties.get(), qmotest::TestCameraProvider::UniqueIDProperty));
}

// The list and a reference to each camera go to the caller.
GList* probeCameras(GstDeviceProvider* provider)
{
    auto* self = reinterpret_cast<TestCameraDeviceProvider*>(provider);
    GList* devices = nullptr;
    // The loop variable is a copy by design: release() gives away the copy's reference, and the
    // list keeps its own. Iterating by reference would empty the provider's list.
    for (DeviceRef camera : self->list->cameras)
        devices = g_list_append(devices, camera.release());
    return devices;
}

gboolean startProvider(GstDeviceProvider* provider)
{
    // Cameras added before the start are announced here, which is why addCamera() stays silent
    // while the provider is stopped.
    auto* self = reinterpret_cast<TestCameraDeviceProvider*>(provider);
    for (const DeviceRef& camera : self->list->cameras)
        gst_device_provider_device_add(provider, camera.get());
    return TRUE;
}

void stopProvider(GstDeviceProvider* provider)
{
    auto* self = reinterpret_cast<TestCameraDeviceProvider*>(provider);
    for (const DeviceRef& camera : self->list->cameras)
        gst_device_provider_device_remove(provider, camera.get());
}

void finalizeProvider(GObject* object)
{
    auto* self = reinterpret_cast<TestCameraDeviceProvider*>(object);
    // This drops the list's references to its cameras. The parent's finalize must follow, as it
    // releases what the base class holds.
    delete self->list;
    G_OBJECT_CLASS(qmo_test_camera_provider_parent_class)->finalize(object);
}

void qmo_test_camera_provider_class_init(TestCameraDeviceProviderClass* klass)
{
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    // GStreamer probes a provider that is not started, and uses the devices announced by start for
    // one that is; both draw on the same list.
    providerClass->probe = probeCameras;
    providerClass->start = startProvider;
    providerClass->stop = stopProvider;
    G_OBJECT_CLASS(klass)->finalize = finalizeProvider;
    gst_device_provider_class_set_static_metadata(providerClass, "Test camera provider", "Video/Source",
                                                  "Lists test cameras", "tests");
}

void qmo_test_camera_provider_init(TestCameraDeviceProvider* self)
{
    // Runs when the factory creates the instance, so the default camera is in the list before any
    // caller can see the provider.
    self->list = new CameraList;
    self->list->cameras.push_back(
        newCamera(QString::fromUtf8(qmotest::TestCameraProvider::DefaultCameraID),
                  QString::fromUtf8(qmotest::TestCameraProvider::DefaultCameraName)));
}

// The factory keeps one provider instance for the whole process; the device monitor uses that same one.
TestCameraDeviceProvider* providerInstance()
{
    // The lookup returns a new reference, which is dropped on return; the plain pointer stays
    // valid through the factory's own reference. Before registerProvider() the name is unknown and
    // the assertion below fails.
    const auto provider = platform::Ref<GstDeviceProvider>::adopt(
        gst_device_provider_factory_get_by_name(qmotest::TestCameraProvider::FactoryName));
    g_assert(provider);
    return reinterpret_cast<TestCameraDeviceProvider*>(provider.get());
}

} // namespace

namespace qmotest {

void TestCameraProvider::registerProvider()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The static local makes the registration run on the first call; later calls reuse its result.
    // GStreamer has to be initialized before this.
    static const bool registered = gst_device_provider_register(nullptr, FactoryName, GST_RANK_PRIMARY,
                                                                qmo_test_camera_provider_get_type());
    g_assert(registered);
    // Called for its effect: it creates the instance, and with it the default camera.
    providerInstance();
}

void TestCameraProvider::addCamera(const QString& uniqueID, const QString& name)
{
    TestCameraDeviceProvider* self = providerInstance();
    const DeviceRef camera = newCamera(uniqueID, name);
    self->list->cameras.push_back(camera);
    // Announcing a camera to a stopped provider would add it twice, here and again in
    // startProvider(). IDs are not checked for duplicates.
    if (gst_device_provider_is_started(&self->parent))
        gst_device_provider_device_add(&self->parent, camera.get());
}

void TestCameraProvider::removeCamera(const QString& uniqueID)
{
    TestCameraDeviceProvider* self = providerInstance();
    auto& cameras = self->list->cameras;
    const auto found = std::find_if(cameras.begin(), cameras.end(), [&](const DeviceRef& camera) {
        return uniqueIDOf(camera.get()) == uniqueID;
    });
    // An unknown ID changes nothing; of several cameras with the same ID, the first one added is
    // removed.
    if (found == cameras.end())
        return;
    // This copy keeps the camera alive after erase() has destroyed the list's reference and made
    // the iterator invalid, as the removal below still needs it.
    const DeviceRef camera = *found;
    cameras.erase(found);
    if (gst_device_provider_is_started(&self->parent))
        gst_device_provider_device_remove(&self->parent, camera.get());
}

QStringList TestCameraProvider::cameraIDs()
{
    // The IDs come in the order the cameras were added, whether or not the provider is started.
    QStringList ids;
    for (const DeviceRef& camera : providerInstance()->list->cameras)
        ids << uniqueIDOf(camera.get());
    return ids;
}

} // namespace qmotest
